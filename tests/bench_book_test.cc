// The benchmark's generated record books: the real program loads them with
// every record, finds the planted keyword where the generator put it and
// asks no question about the bytes above 128; the same seed gives the same files.
#include <gtest/gtest.h>

#include "store/record_file.h"
#include "testing/book_generator.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

using bench::BookShape;
using bench::generateBook;
using bench::GeneratedBook;

// The search result's list: "1.4.", "2.2 and 7.", "3.1, 3 and 9.".
std::string matchList(const std::vector<std::uint32_t>& numbers) {
  std::string text = std::to_string(numbers.size()) + ".";
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    text += std::to_string(numbers[k]);
    text += k + 1 == numbers.size() ? "." : k + 2 == numbers.size() ? " and " : ", ";
  }
  return text;
}

TEST(GeneratedBook, LoadsWholeAndTheKeywordIsFoundWithoutAQuestion) {
  TempDir dir;
  const GeneratedBook book = generateBook(dir.path(), BookShape{2500, 6, 7});
  // One keyword record in each block of a thousand that reaches it.
  ASSERT_GE(book.keywordRecords.size(), 2u);
  ASSERT_LE(book.keywordRecords.size(), 3u);
  for (std::size_t block = 0; block < book.keywordRecords.size(); ++block) {
    EXPECT_GT(book.keywordRecords[block], block * 1000);
    EXPECT_LE(book.keywordRecords[block], (block + 1) * 1000);
  }
  // About one field in fifty of the 15,000 holds a byte above 128.
  EXPECT_GT(book.specialFields, 150u);
  EXPECT_LT(book.specialFields, 600u);
  EXPECT_EQ(readFileBytes(dir.file("dBase/Kestrelbook.txt")).size(), book.recordFileBytes);

  PtyOptions exact;
  exact.raw = true;
  exact.rawOutput = true;
  exact.folder = dir.path();
  PtySession session(exact);
  ASSERT_TRUE(session.readUntil("Total number of records: 2500.")) << session.output();
  session.send("3");
  ASSERT_TRUE(session.readUntil("Enter a keyword: ")) << session.output();
  session.send("qUETZAL\r");
  ASSERT_TRUE(
      session.readUntil("Records that match your keyword: " + matchList(book.keywordRecords)))
      << session.output();
  ASSERT_TRUE(session.readUntil("x - back\n")) << session.output();
  EXPECT_EQ(session.output().find("was not yet used."), std::string::npos);
  session.send("x");
  ASSERT_TRUE(session.readUntil("Total number of records: 2500.", kPatience,
                                session.output().find("First one: ")))
      << session.output();
  session.send("x");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0));
}

// A book large enough for the program to load, search, check and save in
// parts side by side, under a column more than its records hold and with
// LF line ends: the real program counts every record, finds the planted
// keyword in each of its records, takes a new record, and writes what the
// plain rule of the record file gives, padded and with CR LF.
TEST(GeneratedBook, LargeBookWorkedInPartsSavesWhatThePlainRuleGives) {
  TempDir dir;
  const GeneratedBook book = generateBook(dir.path(), BookShape{150000, 6, 3, 1, true});
  ASSERT_GT(book.recordFileBytes, std::uint64_t{8} << 20);
  const std::string original = readFileBytes(dir.file("dBase/Kestrelbook.txt"));
  PtyOptions exact;
  exact.raw = true;
  exact.rawOutput = true;
  exact.folder = dir.path();
  PtySession session(exact);
  const auto await = [&](std::string_view text, std::size_t from) {
    ASSERT_TRUE(session.readUntil(text, kPatience, from)) << session.output().substr(from);
  };
  await("Total number of records: 150000.", 0);
  session.send("3");
  await("Enter a keyword: ", 0);
  session.send("quetzal\r");
  await("Records that match your keyword: " + matchList(book.keywordRecords), 0);
  await("x - back\n", 0);
  std::size_t mark = session.output().size();
  session.send("x");
  await("Total number of records: 150000.", mark);
  const Record fresh = {"quill 1", "quill 2", "quill 3", "quill 4",
                        "quill 5", "quill 6", "quill 7"};
  session.send("1");
  await("New record number: 150001", mark);
  for (std::size_t field = 0; field + 1 < fresh.size(); ++field) {
    session.send(fresh[field] + "\r");
  }
  await("datum 7", mark);
  mark = session.output().size();
  session.send(fresh.back() + "\r");
  await("Total number of records: 150001.", mark);
  EXPECT_EQ(session.output().find("similar data"), std::string::npos);
  session.send("x");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0));
  std::vector<Record> expected = parseRecords(original, 7);
  expected.push_back(fresh);
  EXPECT_TRUE(readFileBytes(dir.file("dBase/Kestrelbook.txt")) == formatRecords(expected));
}

TEST(GeneratedBook, TheSeedAloneDecidesTheFiles) {
  TempDir dir;
  generateBook(dir.file("a"), BookShape{1500, 3, 11});
  generateBook(dir.file("b"), BookShape{1500, 3, 11});
  generateBook(dir.file("c"), BookShape{1500, 3, 12});
  for (const char* file : {"/Kestrelbook.cfg", "/dBase/Kestrelbook.txt"}) {
    EXPECT_EQ(readFileBytes(dir.file("a") + file), readFileBytes(dir.file("b") + file));
  }
  EXPECT_NE(readFileBytes(dir.file("a/dBase/Kestrelbook.txt")),
            readFileBytes(dir.file("c/dBase/Kestrelbook.txt")));
}

}  // namespace
}  // namespace kestrel
