// The main menu and the farewell, and the start-up order before them.
#include <gtest/gtest.h>

#include "app/app.h"
#include "base/fatal_error.h"
#include "console/error_report.h"
#include "screens/screens.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"

namespace kestrel {
namespace {

// The text writeMenu gives when there is no saveWarning, from the empty lines above the title
// through the delimiter and the empty line after it; each case appends its own count line.
std::string menuHead() {
  return "\n\n\n\n\n\n" + kMargin + "Kestrelbook\n\n\n\n\n" + kMargin +
         "1 - insert new item\n\n\n" + kMargin + "2 - select item\n\n\n" + kMargin +
         "3 - find an item by entering a keyword\n\n\n" + kMargin +
         "4 - delete entire database\n\n\n" + kMargin + "x - exit Kestrelbook\n" + kMargin +
         std::string(38, '=') + "\n\n\n";
}

// leave clears the screen before anything else, so the farewell begins with the console's clear
// sequence.
const std::string kFarewell = std::string(ScriptConsole::kClear) + "\n\n\n\n\n\n" + kMargin +
                              "Thank you for using Kestrelbook.\n\n\n\n" + kMargin +
                              "Enjoy your reading!\n\n\n";

// Keys the menu ignores write nothing, so each transcript holds the menu once. With no records,
// '2', '3' and '4' break like 'q', '\r' and '5'. Nothing is unsaved, so 'x' or 'X' goes straight
// to the farewell.
TEST(MainMenuTest, TranscriptsWithAndWithoutRecords) {
  struct Case {
    std::size_t records;
    std::string keys;
    std::string countLine;
  };
  const Case cases[] = {
      {0, "x", kMargin + "Database is empty.\n"},
      {0, "234q\rX", kMargin + "Database is empty.\n"},
      {1, "q5X", kMargin + "Total number of records: 1."},
      {12, "x", kMargin + "Total number of records: 12."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TestProgram test;
    test.book.records = std::vector<Record>(c.records, Record(6));
    test.console.addKeys(c.keys);
    runScreens(test.program, screen::MainMenu{});
    EXPECT_EQ(test.console.transcript(), menuHead() + c.countLine + kFarewell);
    // No keys left shows that the run read every key, the ignored ones included.
    EXPECT_EQ(test.console.keysLeft(), 0u);
  }
}

// A key without a character (an arrow, End, a function key) writes nothing.
TEST(MainMenuTest, KeysWithoutCharacterAreIgnored) {
  TestProgram test;
  test.book.records = std::vector<Record>(1, Record(6));
  // Both kinds of key without a character fall to the menu's default case before 'x' ends the run.
  test.console.addKey(Key::withoutCharacter());
  test.console.addKey(Key::withoutCharacter(true));
  test.console.addKeys("x");
  runScreens(test.program, screen::MainMenu{});
  EXPECT_EQ(test.console.transcript(),
            menuHead() + kMargin + "Total number of records: 1." + kFarewell);
}

// A search ends at the menu: a selection made from it shows the record
// among all records.
TEST(MainMenuTest, EntryEndsMatchMode) {
  TestProgram test;
  test.book.records = std::vector<Record>(3, Record(6));
  test.console.addKeys("2");
  // Equality with a SelectRecord whose search is empty shows that the menu hands on no search, so
  // the selection is in browse mode.
  EXPECT_EQ(mainMenu(test.program), Screen(screen::SelectRecord{}));
}

TEST(StartUpTest, LoadsConfigurationThenRecordsThenClears) {
  TempDir dir;
  writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nname\r\nage\r\n");
  writeFileBytes(dir.file("dBase/Kestrelbook.txt"), "Ann\r\n\xC2\xAD\r\n");
  TestProgram test(systemFileSystem(), dir.path());
  // The configuration is emptied, so the columns can only come from the file startUp reads.
  test.book.config = {};
  startUp(test.program);
  EXPECT_EQ(test.program.config.columnNames, (std::vector<std::string>{"name", "age"}));
  // Loading padded the record to the two columns of the configuration.
  EXPECT_EQ(test.program.records, (std::vector<Record>{{"Ann", ""}}));
  // The transcript holds only the clear, so neither load wrote a ferror line.
  EXPECT_EQ(test.console.transcript(), ScriptConsole::kClear);
}

TEST(ErrorReportTest, WritesTheMessageBehindErrorAndGivesStatusOne) {
  ScriptConsole console;
  console.writeText("screen ");
  // reportError gives status 1 and writes its own "Error: " before the message, even one that
  // already begins with it, on the same line as the text before it.
  EXPECT_EQ(reportError(console, FatalError("Error: overflow 4294967296").what()), 1);
  EXPECT_EQ(console.transcript(), "screen Error: Error: overflow 4294967296\n");
}

}  // namespace
}  // namespace kestrel
