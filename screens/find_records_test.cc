// The keyword search: what matches, the result line, and the dialogues for
// the fields actually examined.
#include <gtest/gtest.h>

#include "screens/screens.h"
#include "testing/small_book.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

// Every findRecords transcript begins with this: the lines and the label written before the
// keyword is read.
const std::string kPrompt = "\n\n" + M + "Enter a keyword: ";

// One search: the book's records, the line typed as the keyword, and the indexes expected to match
// in ascending order. The name titles the generated test, and PrintTo prints only it when a case
// fails.
struct SearchCase {
  const char* name;
  std::vector<Record> records;
  std::string keyword;
  std::vector<std::uint32_t> matches;
  friend void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }
};

class SearchTest : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchTest, FindsTheRecordsHoldingTheKeyword) {
  const SearchCase& c = GetParam();
  SmallBook book(c.records);
  // E4 already has a learned code, so folding asks nothing. In DigitsMatchALearnedCode the first
  // record folds to K228se, which holds k228s once ASCII case is ignored, while Kase does not.
  book.book.config.specialCharacters = {{0xE4, 228}};
  book.console.addLine(c.keyword);
  const Screen next = findRecords(book.program);
  if (c.matches.empty()) {
    EXPECT_EQ(next, Screen(screen::MainMenu{}));
  } else {
    // Only the returned screen is checked: the first match is shown, with a search that holds
    // every match and stands at position 0.
    EXPECT_EQ(next, Screen(screen::ShowRecord{c.matches[0], makeSearch(c.matches, 0)}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, SearchTest,
    testing::Values(
        SearchCase{"AsciiCaseIgnored",
                   {{"Apple", "x"}, {"banana", "y"}, {"APPLE pie", ""}},
                   "aPPle",
                   {0, 2}},
        SearchCase{"SingleSpace", {{"a b", ""}, {"ab", "c"}, {"", "x y"}}, " ", {0, 2}},
        SearchCase{
            "TrailingSpaceIsPartOfTheKeyword", {{"blue", ""}, {"blue sky", ""}}, "blue ", {1}},
        SearchCase{"LeadingSpaceIsPartOfTheKeyword", {{"sky", ""}, {"a sky", ""}}, " sky", {1}},
        SearchCase{"RecordListedOnce", {{"cat", "cat"}, {"dog", "cat"}}, "cat", {0, 1}},
        SearchCase{"NoMatchAcrossFields", {{"ab", "cd"}}, "bc", {}},
        SearchCase{"DigitsMatchALearnedCode", {{"K\xE4se", ""}, {"Kase", ""}}, "k228s", {0}},
        SearchCase{"HiddenExtraFieldsAreSearched", {{"a", "b", "needle"}}, "needle", {0}}),
    [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// Record numbers are one higher than the indexes. The last number is followed by a full stop, the
// one before it by and, and all others by a comma. For 1, 2, 3, 10 the count 4 comes first, which
// gives 4.1, 2, 3 and 10.
TEST(FindRecordsTest, ResultLineForOneTwoAndMoreMatches) {
  const std::pair<std::vector<int>, std::string> cases[] = {
      {{4}, "1.4."},
      {{2, 7}, "2.2 and 7."},
      {{1, 3, 9}, "3.1, 3 and 9."},
      {{1, 2, 3, 10}, "4.1, 2, 3 and 10."},
  };
  for (const auto& [numbers, text] : cases) {
    std::vector<Record> records(10, Record{"-", "-"});
    for (int number : numbers) {
      // Only the second field of each chosen record says hit, and the keyword HIT finds it with
      // ASCII case ignored.
      records[number - 1][1] = "hit";
    }
    SmallBook book(records);
    book.console.addLine("HIT");
    findRecords(book.program);
    EXPECT_EQ(book.console.transcript(), kPrompt + "\n\n" + M +
                                             "Records that match your keyword: " + text + "\n\n\n" +
                                             M + "First one: ");
  }
}

TEST(FindRecordsTest, NoMatchLeavesItsLineAboveTheMenu) {
  SmallBook book(numberedRecords(3));
  book.console.addLine("zzz");
  EXPECT_EQ(findRecords(book.program), Screen(screen::MainMenu{}));
  // The message ends the transcript without a clear, so it stays on screen above the menu that
  // follows.
  EXPECT_EQ(book.console.transcript(),
            kPrompt + "\n\n\n" + M + "No records that match your keyword found!\n");
}

TEST(FindRecordsTest, EmptyKeywordClearsAndEndsMatchMode) {
  SmallBook book(numberedRecords(3));
  book.console.addLine("");
  EXPECT_EQ(findRecords(book.program), Screen(screen::MainMenu{}));
  // Nothing is written after the prompt except the clear.
  EXPECT_EQ(book.console.transcript(), kPrompt + "<clear>");
}

TEST(FindRecordsTest, DialoguesForTheKeywordFirstThenOnlyExaminedFields) {
  TempDir dir;
  // C2 stands after record 1's first matching field and is never examined.
  SmallBook book(std::vector<Record>{{"229 \xC1", "\xC2"}, {"y", "\xC3"}}, systemFileSystem(),
                 dir.path());
  // The keyword C5, taught as E5 (229), then the replies for C1 and C3.
  for (const char* line : {"\xC5", "\xE5", "\xE1", "\xE3"}) {
    book.console.addLine(line);
  }
  // Record 1 is searched to its end without a match. taughtBytes picks out the bytes asked about,
  // in the order they were asked.
  EXPECT_EQ(matchesOf(findRecords(book.program)), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(taughtBytes(book.console.transcript()), "\xC5\xC1\xC3");
}

}  // namespace
}  // namespace kestrel
