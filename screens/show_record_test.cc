// The record display: its text in browse and match mode, and where each key leads.
#include <gtest/gtest.h>

#include "screens/screens.h"
#include "testing/small_book.h"

namespace kestrel {
namespace {

const std::string kDelimiter5 = M + std::string(21, '-');
const std::string kDelimiter6 = M + std::string(49, '=') + "\n";

// writeLine appends a newline, so writeHeader's writeLine("\n\n\n") gives the four leading
// newlines, and writeLine("\n\n") gives the three at the end.
std::string header(int number) {
  return "\n\n\n\n" + kDelimiter5 + "\n\n" + M + "Record number " + std::to_string(number) +
         ":\n\n" + kDelimiter5 + "\n\n\n";
}

// The last choice is written with writeLine, hence the closing newline; the flush adds no text.
std::string choices(int number) {
  const std::string n = std::to_string(number);
  return "\n\n" + M + "2 - select new record\n\n" + M + "3 - edit record number " + n + "\n\n" + M +
         "4 - delete record number " + n + "\n\n" + M + "x - back\n";
}

TEST(ShowRecordTest, WritesTheRecordBehindItsLabelsByteForByte) {
  SmallBook book(std::vector<Record>{{"Ann", "41"}, {"Bob", ""}});
  book.console.addKeys("x");
  showRecord(book.program, screen::ShowRecord{0, {}});
  // The labels come padded to one width, "name " and "age  ", and each field line is preceded by a
  // " \n" line. At index 0 of 2 only the forward line appears, as 2/2. The trailing "<clear>"
  // comes from the x key.
  EXPECT_EQ(book.console.transcript(),
            "\n\n\n\n  ---------------------\n\n  Record number 1:\n\n  ---------------------\n\n\n"
            " \n  name Ann\n \n  age  41\n  =================================================\n"
            "\n  n - browse forward 2/2"
            "\n\n  2 - select new record\n\n  3 - edit record number 1"
            "\n\n  4 - delete record number 1\n\n  x - back\n<clear>");
}

// An empty matches list stands for browse mode; any other list builds a search at currentMatch. So
// a search without matches cannot be expressed in these cases.
struct DisplayCase {
  const char* name;
  std::vector<Record> records;
  std::uint32_t index;
  std::vector<std::uint32_t> matches;
  std::uint32_t currentMatch;
  std::string fields;      // the field lines
  std::string navigation;  // the navigation lines
  // PrintTo makes failure output name each instantiated case by its name.
  friend void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }
};

class DisplayTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTest, WritesFieldsAndNavigation) {
  const DisplayCase& c = GetParam();
  SmallBook book(c.records);
  std::optional<Search> search;
  if (!c.matches.empty()) {
    search = makeSearch(c.matches, c.currentMatch);
  }
  book.console.addKeys("x");
  showRecord(book.program, screen::ShowRecord{c.index, search});
  EXPECT_EQ(book.console.transcript(), header(c.index + 1) + c.fields + kDelimiter6 + c.navigation +
                                           choices(c.index + 1) + "<clear>");
}

const std::string kFieldsOfRecord3 = " \n" + kName + "r3\n \n" + kAge + "3\n";

// MiddleOfFive shows index 2 with forward 4/5 and back 2/5, the numbers of the records n and b
// would reach. ThirdOfFiveMatches shows the same record but counts matches: current match 2 of 5
// gives 4/5 and 2/5. SingleMatchAmongNeighbours has records on both sides yet no navigation, since
// a single match has no neighbour. ExtraFieldsAreNotShown writes one field line per column label,
// so the third field is never written.
INSTANTIATE_TEST_SUITE_P(
    Records, DisplayTest,
    testing::Values(
        DisplayCase{"OnlyRecord",
                    numberedRecords(1),
                    0,
                    {},
                    0,
                    " \n" + kName + "r1\n \n" + kAge + "1\n",
                    ""},
        DisplayCase{"FirstOfFive",
                    numberedRecords(5),
                    0,
                    {},
                    0,
                    " \n" + kName + "r1\n \n" + kAge + "1\n",
                    "\n" + M + "n - browse forward 2/5"},
        DisplayCase{"MiddleOfFive",
                    numberedRecords(5),
                    2,
                    {},
                    0,
                    kFieldsOfRecord3,
                    "\n" + M + "n - browse forward 4/5\n\n" + M + "b - browse back 2/5"},
        DisplayCase{"LastOfFive",
                    numberedRecords(5),
                    4,
                    {},
                    0,
                    " \n" + kName + "r5\n \n" + kAge + "5\n",
                    "\n\n" + M + "b - browse back 4/5"},
        DisplayCase{
            "SingleMatchAmongNeighbours", numberedRecords(5), 2, {2}, 0, kFieldsOfRecord3, ""},
        DisplayCase{"ThirdOfFiveMatches",
                    numberedRecords(9),
                    2,
                    {0, 1, 2, 5, 8},
                    2,
                    kFieldsOfRecord3,
                    "\n" + M + "n - next match 4/5\n\n" + M + "b - previous match 2/5"},
        DisplayCase{"FirstMatchOfTwo",
                    numberedRecords(5),
                    2,
                    {2, 4},
                    0,
                    kFieldsOfRecord3,
                    "\n" + M + "n - next match 2/2"},
        DisplayCase{"LastMatchOfTwo",
                    numberedRecords(5),
                    2,
                    {0, 2},
                    1,
                    kFieldsOfRecord3,
                    "\n\n" + M + "b - previous match 1/2"},
        DisplayCase{"EmptyFieldShowsTheLabelAlone",
                    {{"", "7"}},
                    0,
                    {},
                    0,
                    " \n" + kName + "\n \n" + kAge + "7\n",
                    ""},
        DisplayCase{"ExtraFieldsAreNotShown",
                    {{"a", "b", "hidden"}},
                    0,
                    {},
                    0,
                    " \n" + kName + "a\n \n" + kAge + "b\n",
                    ""}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

// A configuration without columns leaves only the closing delimiter between header and choices, so
// the record's missing fields are never asked for.
TEST(ShowRecordTest, NoColumnsGiveNoFieldLines) {
  SmallBook book(std::vector<Record>{{}});
  book.book.config = parseConfiguration("[indentation]\r\nm 2\r\n");
  book.console.addKeys("x");
  showRecord(book.program, screen::ShowRecord{0, {}});
  EXPECT_EQ(book.console.transcript(), header(1) + kDelimiter6 + choices(1) + "<clear>");
}

// Keys that lead nowhere are read and dropped. 'N', 'B', 'q' and a carriage return are not
// accepted keys, since only x is taken in both cases. b at index 0 and n at the last index have no
// neighbour to reach.
TEST(ShowRecordTest, KeysLeadOnOnlyWhenAccepted) {
  struct Case {
    screen::ShowRecord shown;
    std::string keys;  // ignored keys, then the one that leads on
    Screen next;
    bool clears;
  };
  // Current match 1 of the matches 1, 3, 4 is record index 3.
  const Search second = makeSearch({1, 3, 4}, 1);
  std::vector<Case> cases;
  const auto row = [&cases](screen::ShowRecord shown, std::string keys, Screen next, bool clears) {
    cases.push_back(Case{std::move(shown), std::move(keys), std::move(next), clears});
  };
  row({2, {}}, "NBq\rn", screen::ShowRecord{3, {}}, true);
  row({2, {}}, "b", screen::ShowRecord{1, {}}, true);
  row({0, {}}, "bB2", screen::SelectRecord{}, true);
  // At the last record n is refused. 3 then edits without clearing, since the editing screen
  // clears for itself.
  row({4, {}}, "n3", screen::EditRecord{4, {}}, false);
  row({1, {}}, "4", screen::DeleteRecord{1}, true);
  row({1, {}}, "X", screen::MainMenu{}, true);
  // Match mode: the search moves with n and b, and goes on to a selection
  // and an edit; the shared matches are never changed.
  row({3, second}, "n", screen::ShowRecord{4, makeSearch({1, 3, 4}, 2)}, true);
  row({3, second}, "b", screen::ShowRecord{1, makeSearch({1, 3, 4}, 0)}, true);
  // Current match 2 is the last of three, so n is ignored and x leaves.
  row({4, makeSearch({1, 3, 4}, 2)}, "nx", screen::MainMenu{}, true);
  // With a single match, neither n nor b leads anywhere, and 2 hands the search on to the
  // selection.
  row({3, makeSearch({3})}, "nb2", screen::SelectRecord{makeSearch({3})}, true);
  row({3, second}, "3", screen::EditRecord{3, second}, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SmallBook book(numberedRecords(5));
    book.console.addKeys(c.keys);
    const Screen next = showRecord(book.program, c.shown);
    EXPECT_EQ(next, c.next);
    // A keysLeft of 0 shows that every key was read, the ignored ones included, and that none was
    // left over after the accepting one.
    EXPECT_EQ(book.console.keysLeft(), 0u);
    // The transcript ends in "<clear>" only when the display cleared before leaving; the edit
    // cases expect it not to.
    EXPECT_EQ(book.console.transcript().ends_with("x - back\n<clear>"), c.clears);
    if (c.shown.search) {
      // Moving the search copies the Search value. The original's matches must still read 1, 3, 4
      // after any move.
      EXPECT_EQ(*second.matches, (std::vector<std::uint32_t>{1, 3, 4}));
    }
  }
}

// A "4" inside a paste must not delete the record on screen, and a key
// without a character (an arrow, End) is no key of this screen; pasted keys
// that delete nothing still lead on, and a "4" pressed by hand deletes.
TEST(ShowRecordTest, PastedFourAndKeysWithoutCharacterAreIgnored) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    Screen next;
  };
  const Key noCharacter = Key::withoutCharacter();
  // Only 3 and 4 look at the pasted flag, so a pasted n still steps forward to index 2. A pasted 4
  // is dropped, and the 4 typed after it deletes record index 1. Keys without a character, pasted
  // or not, fall to the default case.
  const Case cases[] = {
      {"pasted 4, then x", {Key('4', true), Key('x')}, screen::MainMenu{}},
      {"pasted 4, then 4 by hand", {Key('4', true), Key('4')}, screen::DeleteRecord{1}},
      {"pasted n", {Key('n', true)}, screen::ShowRecord{2, {}}},
      {"keys without a character",
       {noCharacter, Key::withoutCharacter(true), Key('X')},
       screen::MainMenu{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallBook book(numberedRecords(5));
    for (const Key key : c.keys) {
      book.console.addKey(key);
    }
    EXPECT_EQ(showRecord(book.program, screen::ShowRecord{1, {}}), c.next);
    EXPECT_EQ(book.console.keysLeft(), 0u);
    // None of these cases reaches the edit screen, so each one ends with the display clearing.
    EXPECT_TRUE(book.console.transcript().ends_with("x - back\n<clear>"));
  }
}

}  // namespace
}  // namespace kestrel
