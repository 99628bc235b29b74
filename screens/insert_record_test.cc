// New records: the entry screen, the save, and the duplicate check with the
// order of its learning dialogues.
#include <gtest/gtest.h>

#include "screens/screens.h"
#include "testing/small_book.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

// The record file of the book in the folder.
std::string recordFile(const TempDir& dir) {
  // insertRecord saves the book to this file, under the temporary folder, at once.
  return dir.file("dBase/Kestrelbook.txt");
}

std::string entryHead(int number) {
  // The heading insertRecord writes: the number the new record will get, which is one more than
  // the records held, then the 23-dash delimiter.
  return "\n\n" + M + "New record number: " + std::to_string(number) + "\n" + M +
         std::string(23, '-') + "\n\n\n";
}

TEST(InsertRecordTest, FirstRecordIsSavedAndTheMenuFollows) {
  TempDir dir;
  SmallBook book({}, systemFileSystem(), dir.path());
  book.console.addLine(" Ann");
  book.console.addLine("");
  EXPECT_EQ(insertRecord(book.program), Screen(screen::MainMenu{}));
  // Each field prompt writes a space line and then the column label. The empty second reply is
  // kept as an empty field, and since the new record has index 0, no duplicate check runs.
  EXPECT_EQ(book.console.transcript(), entryHead(1) + " \n" + kName + " \n" + kAge + "<clear>");
  // Each field goes on its own CRLF line, and the record ends with the separator line that no
  // field may consist of.
  EXPECT_EQ(readFileBytes(recordFile(dir)), " Ann\r\n\r\n\xC2\xAD\r\n");
}

TEST(InsertRecordTest, SeparatorLineIsAskedAgain) {
  TempDir dir;
  SmallBook book({}, systemFileSystem(), dir.path());
  for (const char* line : {"\xC2\xAD", "\xC2\xAD!", "\xC2\xAD", "7"}) {
    book.console.addLine(line);
  }
  insertRecord(book.program);
  // The first and third replies are exactly the separator, so name and age are each asked twice. A
  // line that only begins with the separator is kept.
  EXPECT_EQ(book.console.transcript(),
            entryHead(1) + " \n" + kName + " \n" + kName + " \n" + kAge + " \n" + kAge + "<clear>");
  EXPECT_EQ(book.program.records, (std::vector<Record>{{"\xC2\xAD!", "7"}}));
}

TEST(InsertRecordTest, NoColumnsAddNothing) {
  TempDir dir;
  SmallBook book(numberedRecords(2), systemFileSystem(), dir.path());
  // A configuration without column labels: the heading still shows number 3, then the screen is
  // cleared, nothing is appended, and no record file is written.
  book.book.config = parseConfiguration("[indentation]\r\nm 2\r\n");
  EXPECT_EQ(insertRecord(book.program), Screen(screen::MainMenu{}));
  EXPECT_EQ(book.console.transcript(), entryHead(3) + "<clear>");
  EXPECT_EQ(book.program.records.size(), 2u);
  EXPECT_FALSE(pathExists(recordFile(dir)));
}

struct DuplicateCase {
  const char* name;
  std::vector<Record> earlier;
  Record typed;
  int duplicate;  // the index reported, -1 for none
  friend void PrintTo(const DuplicateCase& c, std::ostream* out) { *out << c.name; }
};

class DuplicateTest : public testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicateTest, ReportsTheEarliestEqualRecord) {
  const DuplicateCase& c = GetParam();
  TempDir dir;
  SmallBook book(c.earlier, systemFileSystem(), dir.path());
  // C4 and E4 both have code 228, so folding asks nothing. A typed C4 thus equals a stored 228,
  // and the TaughtCasePair words are equal once ASCII case is ignored.
  book.book.config.specialCharacters = {{0xC4, 228}, {0xE4, 228}};
  for (const std::string& field : c.typed) {
    book.console.addLine(field);
  }
  const Screen next = insertRecord(book.program);
  std::vector<Record> all = c.earlier;
  all.push_back(c.typed);
  EXPECT_EQ(book.program.records, all);
  // The typed record is appended and saved whether or not it duplicates an earlier one.
  EXPECT_EQ(readFileBytes(recordFile(dir)), formatRecords(all));
  const std::string& transcript = book.console.transcript();
  if (c.duplicate < 0) {
    EXPECT_EQ(next, Screen(screen::MainMenu{}));
    EXPECT_TRUE(transcript.ends_with("<clear>"));
  } else {
    EXPECT_EQ(next, Screen(screen::ShowRecord{static_cast<std::uint32_t>(c.duplicate)}));
    // On a duplicate, the record_exists label follows the last field prompt without a clear.
    EXPECT_TRUE(transcript.ends_with(kAge + "\n\n" + M +
                                     "A record with similar data is already in database: "));
  }
}

// Spaces and tabs around each field are trimmed, but inner ones count. Fields are compared in
// column order, and the lowest equal index is reported, 0 rather than 3. A stored field beyond the
// typed ones is compared as empty: whitespace passes, z does not.
INSTANTIATE_TEST_SUITE_P(
    Records, DuplicateTest,
    testing::Values(
        DuplicateCase{"AsciiCase", {{"Ann Lee", "x"}}, {"aNN lEE", "X"}, 0},
        DuplicateCase{"SurroundingSpacesAndTabs", {{" Ann\t", "1"}}, {"\tAnn  ", "1 "}, 0},
        DuplicateCase{"InnerSpacesCount", {{"Ann Lee", "1"}}, {"Ann  Lee", "1"}, -1},
        DuplicateCase{"ColumnOrderCounts", {{"1", "Ann"}}, {"Ann", "1"}, -1},
        DuplicateCase{"AllEmptyAgainstAllWhitespace", {{" ", "\t"}}, {"", ""}, 0},
        DuplicateCase{
            "LowestIndexReported", {{"a", "1"}, {"b", "2"}, {"A", "1"}, {"a", "1"}}, {"a", "1"}, 0},
        DuplicateCase{"LaterMatchFound", {{"a", "1"}, {"b", "2"}}, {"B", "2"}, 1},
        DuplicateCase{"LearnedCodeAgainstItsDigits", {{"228", "x"}}, {"\xC4", "x"}, 0},
        DuplicateCase{"TaughtCasePair", {{"\xC4rger", ""}}, {"\xE4RGER", ""}, 0},
        DuplicateCase{
            "ExtraStoredFieldsAgainstEmpty", {{"a", "1", " "}, {"a", "1", "z"}}, {"a", "1"}, 0},
        DuplicateCase{"ExtraStoredFieldWithText", {{"a", "1", "z"}}, {"a", "1"}, -1}),
    [](const testing::TestParamInfo<DuplicateCase>& info) { return info.param.name; });

TEST(InsertRecordTest, DialoguesComeStoredFieldFirstAndOnlyWhereTheComparisonReaches) {
  TempDir dir;
  // Record 1 differs in its first field, so its second field (C9) is never
  // folded; record 2 is compared field by field, the stored field first.
  SmallBook book(std::vector<Record>{{"x", "\xC9"}, {"\xC1", "\xC2"}}, systemFileSystem(),
                 dir.path());
  // The typed record, then the replies: E1 and C1 fold to E1's code, C2 and
  // E2 to E2's.
  for (const char* line : {"\xE1", "\xE2", "\xE1", "\xE1", "\xE2", "\xE2"}) {
    book.console.addLine(line);
  }
  // Record 0's x differs from the typed E1 once E1 has been asked about. In record 1, C1 is asked
  // and folds like E1, then C2 and E2 are asked and fold alike, so record 1 is reported.
  EXPECT_EQ(insertRecord(book.program), Screen(screen::ShowRecord{1}));
  EXPECT_EQ(taughtBytes(book.console.transcript()), "\xE1\xC1\xC2\xE2");
  // All six lines are used, and each of the four bytes asked about has left its pair in the saved
  // configuration.
  EXPECT_EQ(book.console.linesLeft(), 0u);
  EXPECT_EQ(parseConfiguration(readFileBytes(dir.file("Kestrelbook.cfg"))).specialCharacters.size(),
            4u);
}

}  // namespace
}  // namespace kestrel
