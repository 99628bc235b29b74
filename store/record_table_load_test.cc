// Loading the record table from a file read through the program's file seam:
// a large file read a piece at a time on the threads that scan its parts
// loads as one pass over the same bytes in memory does, and a file that
// another program cuts short while it is read, or whose read fails, never
// gives a table of bytes that were not read.
#include <gtest/gtest.h>

#include <mutex>
#include <random>

#include "store/record_file.h"
#include "store/record_table.h"
#include "store/table_layout.h"
#include "testing/saved_text.h"

namespace kestrel {
namespace {

// A file in memory, read as the system's files are, by many threads at once.
// After a number of reads it may be cut short, as a redirect by another
// program cuts it, or its reads may fail.
class TextFile : public ReadableFile {
 public:
  explicit TextFile(std::string text) : text_(std::move(text)) { identity_.size = text_.size(); }
  void cutAfter(int reads, std::size_t size) {
    cutAfter_ = reads;
    cutSize_ = size;
  }
  void failAfter(int reads) { failAfter_ = reads; }

  const FileIdentity& identity() const override { return identity_; }
  Status readAt(std::uint64_t offset, char* into, std::size_t length, std::size_t& got) override {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (++reads_ > failAfter_) {
      return Status::ioError("Input/output error");
    }
    if (reads_ > cutAfter_ && text_.size() > cutSize_) {
      text_.resize(cutSize_);
    }
    got = offset < text_.size() ? text_.copy(into, length, offset) : 0;
    return Status();
  }
  bool unchanged() override { return text_.size() == identity_.size; }

 private:
  std::mutex mutex_;
  std::string text_;
  FileIdentity identity_;
  int reads_ = 0;
  int cutAfter_ = 1 << 30;
  int failAfter_ = 1 << 30;
  std::size_t cutSize_ = 0;
};

// A book of over 8 MB, large enough to be read and scanned in parts: records
// of three to six fields under five columns (so some are short), some with
// bytes above 127, in CR LF or LF line ends, or both mixed near its end.
std::string largeBook(bool lineFeeds, bool mixed) {
  const std::string_view end = lineFeeds ? "\n" : "\r\n";
  std::string book;
  for (int i = 0; book.size() < (std::size_t{9} << 20); ++i) {
    for (int field = 0; field < 3 + i % 4; ++field) {
      book.append("field ").append(std::to_string(i)).append(i % 50 == 0 ? "\xE9" : "");
      book.append(end);
    }
    book.append("\xC2\xAD").append(end);
  }
  if (mixed) {
    book[book.size() - 100] = lineFeeds ? '\r' : '\n';  // a line end of the other kind
  }
  return book;
}

// Small files read through tiny windows and pieces, in up to four parts, so
// that every boundary a large file has falls somewhere in a line, a line
// end or a separator line: each loads as the plain reading does.
TEST(RecordTableLoadTest, PiecesAndWindowsOfEverySizeLoadAsThePlainReadingDoes) {
  std::mt19937 random(5);
  const std::string alphabet[] = {"a",          "\xE9", "\r\n", "\n", "\r", "\xC2\xAD\r\n",
                                  "\xC2\xAD\n", "\xC2", "\xAD"};
  for (int round = 0; round < 3000; ++round) {
    std::string content;
    const bool lineFeeds = random() % 2 == 0;
    for (std::size_t piece = random() % 60; piece > 0; --piece) {
      // Mostly lines of one kind, now and then anything at all.
      const std::size_t pick = random() % 8 == 0 ? random() % std::size(alphabet) : random() % 3;
      std::string text = pick == 2 ? (lineFeeds ? "\n" : "\r\n") : alphabet[pick];
      if (pick == 1 && random() % 2 == 0) {
        text = lineFeeds ? "\xC2\xAD\n" : "\xC2\xAD\r\n";
      }
      content += text;
    }
    LoadSettings settings;
    settings.parts = 1 + random() % 4;
    settings.window = random() % 40;
    settings.chunk = 1 + random() % 100;
    SCOPED_TRACE(testing::Message()
                 << testing::PrintToString(content) << " in " << settings.parts << " parts, window "
                 << settings.window << ", pieces of " << settings.chunk);
    TextFile file(content);
    RecordTable table;
    ASSERT_TRUE(TableLayout::load(file, 2, settings, table).ok());
    ASSERT_EQ(savedText(table), formatRecords(parseRecords(content, 2)));
  }
}

TEST(RecordTableLoadTest, LargeFileReadInPiecesOnThePartsThreadsLoadsAsOnePass) {
  for (const bool lineFeeds : {false, true}) {
    for (const bool mixed : {false, true}) {
      SCOPED_TRACE(testing::Message() << (lineFeeds ? "LF" : "CR LF") << (mixed ? ", mixed" : ""));
      const std::string book = largeBook(lineFeeds, mixed);
      TextFile file(book);
      RecordTable table;
      ASSERT_TRUE(RecordTable::load(file, 5, table).ok());
      EXPECT_TRUE(savedText(table) == formatRecords(parseRecords(book, 5)));
      EXPECT_EQ(table.size(), parseRecords(book, 5).size());
    }
  }
}

// Cut short after a few reads, at places in either half: the table holds
// the bytes read before the cut and never one that was not read. Which
// pieces a thread read before the cut depends on timing, so the table is
// that of some start of the file at least as long as the cut: its records
// are the file's first ones, the last one perhaps cut short.
TEST(RecordTableLoadTest, AFileCutShortWhileReadGivesATableOfTheBytesReadBeforeTheCut) {
  const std::string book = largeBook(false, false);
  const std::vector<Record> whole = parseRecords(book, 5);
  for (const int reads : {0, 1, 3, 20}) {
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1000}, book.size() / 3,
                                  book.size() / 2 + 7, book.size() - 1}) {
      SCOPED_TRACE(testing::Message() << "cut to " << cut << " after " << reads << " reads");
      TextFile file(book);
      file.cutAfter(reads, cut);
      RecordTable table;
      ASSERT_TRUE(RecordTable::load(file, 5, table).ok());
      EXPECT_FALSE(file.unchanged());
      const std::vector<Record> loaded = table.toRecords();
      ASSERT_GE(loaded.size() + 1, parseRecords(book.substr(0, cut), 5).size());
      ASSERT_LE(loaded.size(), whole.size());
      for (std::size_t i = 0; i < loaded.size(); ++i) {
        for (std::size_t field = 0; field < loaded[i].size(); ++field) {
          // The last record may end in a line cut short, or in the first
          // byte of its separator line alone.
          const std::string& got = loaded[i][field];
          const bool last = i + 1 == loaded.size();
          ASSERT_TRUE(last ? got == "\xC2" || got.empty() ||
                                 (field < whole[i].size() && whole[i][field].starts_with(got))
                           : field < whole[i].size() && whole[i][field] == got)
              << "record " << i << ", field " << field;
        }
      }
    }
  }
}

TEST(RecordTableLoadTest, AFailedReadLeavesTheTableAsItWas) {
  for (const int reads : {0, 2, 30}) {
    TextFile file(largeBook(false, false));
    file.failAfter(reads);
    RecordTable table = {{"kept"}};
    EXPECT_TRUE(RecordTable::load(file, 5, table).isIoError()) << reads;
    EXPECT_EQ(table, (std::vector<Record>{{"kept"}}));
  }
}

}  // namespace
}  // namespace kestrel
