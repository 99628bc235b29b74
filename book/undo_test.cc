// The undo of the last change: each change keeps the record file before it,
// and kestrelbook --undo swaps the two, under the folder's lock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/undo.h"
#include "store/record_file.h"
#include "testing/script_console.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"
#include "tools/csv_tool.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// Every test writes this configuration. It names two columns, so each record has two fields, which
// matches the 2 that parseRecords is given below.
const std::string kConfig = "[columns]\r\nname\r\ncity\r\n";
const std::vector<Record> kThree = {{"Ann", "Oslo"}, {"Bo", "Rome"}, {"Cy", "Nice"}};

// Gives nullopt when the file is absent. A change that removes the record file then compares
// unequal to any content, and the test can tell removed apart from emptied.
std::optional<std::string> contentOf(const std::string& path) {
  return pathExists(path) ? std::optional(readFileBytes(path)) : std::nullopt;
}

// A change made through the program's screens, or the CSV tool.
struct Change {
  const char* name;
  // Keystrokes fed to the scripted console. They are unused when import is true.
  std::string keys;
  // Whole lines the scripted console hands out when the screens ask for typed text.
  std::vector<std::string> lines;
  // When true, the change is made by running the CSV tool's import instead of the screens.
  bool import = false;
};

const Change kChanges[] = {
    {"insert", "1x", {"Di", "Pisa"}}, {"edit", "23x", {"2", "Bea", "", ""}},
    {"delete one", "24x", {"1", ""}}, {"delete all", "4yx", {}},
    {"import", "", {}, true},
};

// Makes one change the way a separate run would: a fresh Book and Program on the folder, started
// up and driven from the main menu, or else the CSV tool run on that folder.
void makeChange(const TempDir& dir, const Change& change) {
  if (change.import) {
    writeFileBytes(dir.file("in.csv"), "name,city\r\nDi,Pisa\r\n");
    csv::Output output;
    // A failed ASSERT here returns from this helper only, not from the calling test. The tool's
    // error text is printed with the failure.
    ASSERT_EQ(csv::runTool({"import", dir.file("in.csv")}, systemFileSystem(), dir.path(), output),
              csv::kDone)
        << output.err;
    return;
  }
  ScriptConsole console(change.keys, change.lines);
  Book book(systemFileSystem(), dir.path());
  Program program(console, book);
  startUp(program);
  runScreens(program, screen::MainMenu{});
}

// Each undo builds its own Book on the folder, so nothing carries over in memory from the change
// or from an earlier undo.
UndoReport undo(const TempDir& dir) {
  Book book(systemFileSystem(), dir.path());
  return undoLastChange(book);
}

TEST(Undo, EachChangeIsTakenBackAndASecondUndoTakesThatBack) {
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    TempDir dir;
    const std::string records = dir.file("dBase/Kestrelbook.txt");
    writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
    writeFileBytes(records, formatRecords(kThree));
    const std::string before = readFileBytes(records);
    makeChange(dir, change);
    const std::optional<std::string> after = contentOf(records);
    // Guards that the change altered or removed the record file. Otherwise restoring "before"
    // would prove nothing.
    ASSERT_NE(after, before);

    UndoReport report = undo(dir);
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(readFileBytes(records), before);
    // The record count the file held after the change, parsed with the two configured columns. It
    // is "0" when the change left no file at all.
    const std::string count = after ? std::to_string(parseRecords(*after, 2).size()) : "0";
    EXPECT_EQ(report.out, recordFilePath(dir.path()) +
                              " is back as it was before the last change: 3 records (it held " +
                              count + ").\n");

    // A second undo swaps the two files again. The changed content returns, and the restored one
    // becomes the kept ".previous" version.
    report = undo(dir);
    if (after) {
      EXPECT_EQ(report.status, 0) << report.err;
      EXPECT_EQ(contentOf(records), after);
      EXPECT_EQ(contentOf(records + ".previous"), before);
    } else {
      // The file was removed: brought back, it has no earlier version to swap with.
      EXPECT_EQ(report.status, 1);
      EXPECT_EQ(readFileBytes(records), before);
    }
  }
}

// Two refusals: with no ".previous" file there is nothing to undo, and with another Book holding
// the folder's lock the undo must not touch either file.
TEST(Undo, RefusedWhileAnotherCopyHoldsTheFolderAndWithNothingToUndo) {
  TempDir dir;
  const std::string records = dir.file("dBase/Kestrelbook.txt");
  writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
  writeFileBytes(records, formatRecords(kThree));
  UndoReport report = undo(dir);
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.err.find("no change to undo"), std::string::npos) << report.err;
  EXPECT_EQ(report.out, "");

  // A kept version with one record, so that only the lock can be the reason for the refusal that
  // follows.
  writeFileBytes(records + ".previous", formatRecords({kThree[0]}));
  {
    // Stands in for a running copy of the program. It holds the lock it takes for the rest of this
    // block.
    Book running(systemFileSystem(), dir.path());
    ASSERT_TRUE(running.lock().ok());
    report = undo(dir);
    EXPECT_EQ(report.status, 1);
    EXPECT_NE(report.err.find("another copy"), std::string::npos) << report.err;
  }
  // After the refused undo, both files still hold exactly what was written before it.
  EXPECT_EQ(readFileBytes(records), formatRecords(kThree));
  EXPECT_EQ(readFileBytes(records + ".previous"), formatRecords({kThree[0]}));
}

TEST(Undo, AKeptVersionNotARegularFileOfTheUsersIsRefused) {
  // One way to put something other than a plain user-owned file at the ".previous" path. needsRoot
  // marks cases that the test can only set up with an effective user id of 0.
  struct Planted {
    const char* name;
    std::function<void(const std::string& path, const std::string& secret)> plant;
    bool needsRoot;
  };
  const Planted planted[] = {
      {"a FIFO", [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0666); },
       false},
      {"another user's link",
       [](const std::string& path, const std::string& secret) {
         ASSERT_EQ(symlink(secret.c_str(), path.c_str()), 0);
         // lchown changes the owner of the link itself, not of its target, so the link belongs to
         // a user other than the one running the test.
         ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
       },
       true},
  };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    if (p.needsRoot && geteuid() != 0) {
      continue;
    }
    TempDir dir;
    // A second folder outside the book's folder. The link case points at the secret file here.
    TempDir outside{false};
    const std::string secret = outside.file("secret.txt");
    writeFileBytes(secret, formatRecords({{"secret", "x"}}));
    const std::string records = dir.file("dBase/Kestrelbook.txt");
    writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
    writeFileBytes(records, formatRecords(kThree));
    // Replaces the kept version with the planted object before undo runs.
    p.plant(records + ".previous", secret);
    const UndoReport report = undo(dir);
    EXPECT_EQ(report.status, 1);
    EXPECT_NE(report.err.find("nothing was undone"), std::string::npos) << report.err;
    EXPECT_EQ(readFileBytes(records), formatRecords(kThree));
    // The secret file is unchanged, so the undo did not write through the planted link.
    EXPECT_EQ(readFileBytes(secret), formatRecords({{"secret", "x"}}));
  }
}

}  // namespace
}  // namespace kestrel
