// Editing and deleting one record, and deleting the whole database: the
// screens' text and the record file afterwards, byte for byte.
#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "screens/screens.h"
#include "testing/faulty_file_system.h"
#include "testing/small_book.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

// The record file of the book in the folder.
std::string recordFile(const TempDir& dir) {
  return dir.file("dBase/Kestrelbook.txt");
}

TEST(EditRecordTest, RetypesFieldsAndSaves) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    Record after;
  };
  // An empty reply keeps the old value, any other reply is stored byte for byte with its spaces,
  // and a reply that is exactly the pair \xC2\xAD keeps the field while one with more text before
  // it replaces it.
  const Case cases[] = {
      {"EmptyRepliesKeepEverything", {"", ""}, {"r2", "2", "extra"}},
      {"RepliesReplaceExactly", {" Zoe ", " "}, {" Zoe ", " ", "extra"}},
      {"SeparatorReplyKeepsTheField", {"\xC2\xAD", "x\xC2\xAD"}, {"r2", "x\xC2\xAD", "extra"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Record 1 gets a third field past the columns, to show that an edit keeps it.
    std::vector<Record> records = numberedRecords(3);
    records[1].push_back("extra");
    SmallBook book(records, systemFileSystem(), dir.path());
    for (const std::string& reply : c.replies) {
      book.console.addLine(reply);
    }
    // Edited in match mode, the selection after it keeps the search.
    const Search search = makeSearch({1, 2}, 1);
    EXPECT_EQ(editRecord(book.program, screen::EditRecord{1, search}),
              Screen(screen::SelectRecord{search}));
    records[1] = c.after;
    EXPECT_EQ(book.program.records, records);
    // The file on disk must already equal the formatted records, so the edit is saved before the
    // screen returns.
    EXPECT_EQ(readFileBytes(recordFile(dir)), formatRecords(records));
  }
}

TEST(EditRecordTest, ScreenShowsEachValueAboveItsReply) {
  TempDir dir;
  SmallBook book(std::vector<Record>{{"Ann", "41"}}, systemFileSystem(), dir.path());
  book.console.addLine("");
  book.console.addLine("42");
  editRecord(book.program, screen::EditRecord{0, {}});
  // Each column's current value is written, then a blank line for its reply; the typed replies do
  // not appear in the transcript, and the screen ends by clearing.
  EXPECT_EQ(book.console.transcript(),
            "<clear>\n\n\n\n  Editing record number1\n  -------------------------\n\n"
            "\n  name Ann\n\n       \n  age  41\n\n       <clear>");
}

TEST(EditRecordTest, NoColumnsAskNothingAndSave) {
  TempDir dir;
  SmallBook book(std::vector<Record>{{"kept"}}, systemFileSystem(), dir.path());
  // A configuration with an indentation section but no columns leaves nothing to ask.
  book.book.config = parseConfiguration("[indentation]\r\nm 2\r\n");
  editRecord(book.program, screen::EditRecord{0, {}});
  EXPECT_EQ(book.console.transcript(),
            "<clear>\n\n\n\n  Editing record number1\n  -------------------------\n\n<clear>");
  // The record is still written out, followed by the bytes the format adds after it.
  EXPECT_EQ(readFileBytes(recordFile(dir)), "kept\r\n\xC2\xAD\r\n");
}

std::string deletionReport(int number) {
  // A delimiter of 26 dashes after M; the number is the one-based position, so index 2 reports 3.
  const std::string delimiter = M + std::string(26, '-');
  return "\n\n\n\n" + delimiter + "\n" + M + "Record number " + std::to_string(number) +
         " deleted.\n" + delimiter + "\n\n\n";
}

TEST(DeleteRecordTest, MiddleRecordGoesAndTheRestMoveUp) {
  TempDir dir;
  SmallBook book(numberedRecords(5), systemFileSystem(), dir.path());
  // The selection after a deletion is made among all records.
  EXPECT_EQ(deleteRecord(book.program, 2), Screen(screen::SelectRecord{}));
  // The expected list drops the third record; those after it move up, and the file is rewritten
  // from what is left.
  std::vector<Record> rest = numberedRecords(5);
  rest.erase(rest.begin() + 2);
  EXPECT_EQ(book.program.records, rest);
  EXPECT_EQ(readFileBytes(recordFile(dir)), formatRecords(rest));
  EXPECT_EQ(book.console.transcript(), deletionReport(3));
}

TEST(DeleteRecordTest, LastRecordTakesTheFileWithIt) {
  for (const bool fileThere : {true, false}) {  // an earlier save may have failed
    SCOPED_TRACE(fileThere);
    TempDir dir;
    SmallBook book(numberedRecords(1), systemFileSystem(), dir.path());
    if (fileThere) {
      writeFileBytes(recordFile(dir), formatRecords(numberedRecords(1)));
    }
    // Deleting the only record returns to the main menu rather than a selection, and no record
    // file remains whether one was there or not.
    EXPECT_EQ(deleteRecord(book.program, 0), Screen(screen::MainMenu{}));
    EXPECT_TRUE(book.program.records.empty());
    EXPECT_FALSE(pathExists(recordFile(dir)));
    EXPECT_EQ(book.console.transcript(), deletionReport(1));
  }
}

TEST(DeleteRecordTest, ARemovalThatCannotBeMadeDurableEndsTheProgram) {
  TempDir dir;
  writeFileBytes(recordFile(dir), formatRecords(numberedRecords(1)));
  // The file system fails when syncing the folder, so the removal cannot be made durable; the
  // error names the record file.
  FaultyFileSystem files(Fault::kSyncFolder);
  SmallBook book(numberedRecords(1), files, dir.path());
  try {
    deleteRecord(book.program, 0);
    ADD_FAILURE() << "the failed folder sync was not reported";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.what(), book.book.recordFilePath() + ": Input/output error");
  }
  // The record is already gone from memory when the error is thrown.
  EXPECT_TRUE(book.program.records.empty());
}

// Fifteen line ends come from the screen's fourteen plus the one writeLine adds; the 52 equals
// signs are the delimiter label, and both answers are indented 25 spaces.
const std::string kConfirmation =
    std::string(15, '\n') + M + "Are you sure you want to delete the entire database?\n" + M +
    std::string(52, '=') + "\n\n" + "                         y - yes\n\n" +
    "                         n - no";

TEST(DeleteDatabaseTest, OnlyYesRemovesEverythingAndOnlyFourKeysAnswer) {
  struct Case {
    std::string keys;
    bool deleted;
  };
  // Only y, Y, n and N answer; other keys, a space and a carriage return among them, are read and
  // ignored until one of those comes, and keysLeft of 0 shows the answer was the last key.
  const Case cases[] = {{"y", true},
                        {"Y", true},
                        {"n", false},
                        {"N", false},
                        {"\r\x1b"
                         "5xq y",
                         true},
                        {"\n3X N", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir dir;
    writeFileBytes(dir.file("Kestrelbook.cfg"),
                   "[columns]\r\nname\r\n[special_characters]\r\n\xC4 228\r\n");
    writeFileBytes(recordFile(dir), formatRecords(numberedRecords(2)));
    SmallBook book(numberedRecords(2), systemFileSystem(), dir.path());
    book.console.addKeys(c.keys);
    EXPECT_EQ(deleteDatabase(book.program), Screen(screen::MainMenu{}));
    EXPECT_EQ(book.console.keysLeft(), 0u);
    EXPECT_EQ(book.console.transcript(), kConfirmation + "<clear>");
    EXPECT_EQ(book.program.records.empty(), c.deleted);
    EXPECT_EQ(pathExists(recordFile(dir)), !c.deleted);
    // The configuration file stays byte for byte as it was, whatever the answer.
    EXPECT_EQ(readFileBytes(dir.file("Kestrelbook.cfg")),
              "[columns]\r\nname\r\n[special_characters]\r\n\xC4 228\r\n");
  }
}

// A yes with no record file on disk still empties the records and reports no error.
TEST(DeleteDatabaseTest, MissingRecordFileIsNoError) {
  TempDir dir;
  SmallBook book(numberedRecords(2), systemFileSystem(), dir.path());
  book.console.addKeys("y");
  EXPECT_EQ(deleteDatabase(book.program), Screen(screen::MainMenu{}));
  EXPECT_TRUE(book.program.records.empty());
}

// Only a key pressed for the question answers it: pasted keys and keys
// without a character are ignored, and the keys typed ahead of the question
// are discarded first where a console cannot tell a paste.
TEST(DeleteDatabaseTest, PastedKeysDoNotAnswer) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    bool deleted;
  };
  // Pasted keys never answer, so the first typed key decides; a key without a character is skipped
  // the same way.
  const Case cases[] = {
      {"pasted y, then n", {Key('y', true), Key('Y', true), Key('n')}, false},
      {"pasted n, then y", {Key('n', true), Key('y')}, true},
      {"without a character", {Key::withoutCharacter(), Key('N')}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFileBytes(recordFile(dir), formatRecords(numberedRecords(2)));
    SmallBook book(numberedRecords(2), systemFileSystem(), dir.path());
    for (const Key key : c.keys) {
      book.console.addKey(key);
    }
    EXPECT_EQ(deleteDatabase(book.program), Screen(screen::MainMenu{}));
    EXPECT_EQ(book.console.keysLeft(), 0u);
    // Keys typed ahead are thrown away exactly once, before the answer is read.
    EXPECT_EQ(book.console.discards(), 1);
    EXPECT_EQ(book.console.transcript(), kConfirmation + "<clear>");
    EXPECT_EQ(pathExists(recordFile(dir)), !c.deleted);
  }
}

}  // namespace
}  // namespace kestrel
