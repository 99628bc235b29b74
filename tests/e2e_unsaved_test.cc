// The real program where its records cannot be saved: no dBase folder, a
// dBase or a record file it may not write, a working folder it may not
// write. The main menu says so from the start, a failed save's ferror line
// stays on the screen after the clear that follows, leaving asks first, and
// nothing is written where it may not be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/pty_session.h"
#include "testing/small_book.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

const std::string kRecordFile = "dBase/Kestrelbook.txt";
const std::string kClear = "\x1b[H\x1b[2J\x1b[3J";
const std::string kFerror = kMargin + "Cannot create or open file!\n";
const std::string kNoFolder =
    "Records cannot be saved here: there is no folder dBase; create it, or start Kestrelbook in "
    "the folder where your records are\n";
const std::string kReadOnly =
    "Records cannot be saved here: dBase/Kestrelbook.txt: Permission denied; allow writing to "
    "it, or start Kestrelbook in the folder where your records are\n";
const std::string kQuestion =
    "Changes of this run could not be saved and are lost if you leave now; leave anyway? (y/n)";
// The empty lines between the warning and the title: one fewer than without it.
const std::string kBelowWarning = "\n\n\n\n\n";

// A working folder that the program cannot save its records in.
struct Row {
  const char* name;
  bool unprivileged;                            // made by permissions, which root does not heed
  std::function<void(const TempDir&)> prepare;  // in a folder with dBase
  mode_t folderMode;
  std::vector<std::string> columns;
  std::vector<Record> records;  // on the disk at the start
  std::string top;              // the lines above the menu's title at the start
  std::string removalError;     // the error report of the removal of every record
};

const std::vector<std::string> kTwoColumns = {"name", "city"};
const std::vector<std::string> kDefaultColumns = {"datum 1", "datum 2", "datum 3",
                                                  "datum 4", "datum 5", "datum 6"};

void writeTwoColumnFolder(const TempDir& dir) {
  writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nname\r\ncity\r\n");
  writeFileBytes(dir.file(kRecordFile), formatRecords({{"Ann", "Oslo"}}));
}

const Row kRows[] = {
    {"no dBase",
     false,
     [](const TempDir& dir) {
       writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nname\r\ncity\r\n");
       fs::remove(dir.file("dBase"));
     },
     0755,
     kTwoColumns,
     {},
     kNoFolder + kBelowWarning,
     "Error: dBase/Kestrelbook.txt: No such file or directory\n"},
    {"read-only dBase",
     true,
     [](const TempDir& dir) {
       writeTwoColumnFolder(dir);
       fs::permissions(dir.file("dBase"), fs::perms(0555));
     },
     0777,
     kTwoColumns,
     {{"Ann", "Oslo"}},
     kReadOnly + kBelowWarning,
     "Error: dBase/Kestrelbook.txt: Permission denied\n"},
    {"read-only record file",
     true,
     [](const TempDir& dir) {
       writeTwoColumnFolder(dir);
       fs::permissions(dir.file("dBase"), fs::perms(0777));
       fs::permissions(dir.file(kRecordFile), fs::perms(0444));
     },
     0777,
     kTwoColumns,
     {{"Ann", "Oslo"}},
     kReadOnly + kBelowWarning,
     "Error: dBase/Kestrelbook.txt: Permission denied\n"},
    {"read-only working folder",
     true,
     [](const TempDir& dir) {
       // No configuration file: the defaults cannot be written either.
       writeFileBytes(dir.file(kRecordFile), formatRecords({{"a", "b", "c", "d", "e", "f"}}));
       fs::permissions(dir.file("dBase"), fs::perms(0555));
     },
     0555,
     kDefaultColumns,
     {{"a", "b", "c", "d", "e", "f"}},
     kFerror + kReadOnly + kBelowWarning,
     "Error: dBase/Kestrelbook.txt: Permission denied\n"},
};

// What the screen shows: the output after the last clear.
std::string screenOf(const PtySession& session) {
  const std::size_t clear = session.output().rfind(kClear);
  return clear == std::string::npos ? session.output()
                                    : session.output().substr(clear + kClear.size());
}

// Types keys and waits until the text is written after them.
void act(PtySession& session, std::string_view keys, std::string_view text) {
  const std::size_t from = session.output().size();
  session.send(keys);
  ASSERT_TRUE(session.readUntil(text, kPatience, from)) << "waiting for: " << text << "\n"
                                                        << session.output().substr(from);
}

// Root heeds no permissions, so there the program runs as nobody.
bool asNobody(const Row& row) {
  return row.unprivileged && geteuid() == 0;
}

// Prepares the row's folder; nobody must reach it and run a copy of the
// program in it.
void prepare(const TempDir& dir, const Row& row) {
  if (asNobody(row)) {
    fs::copy_file(KESTRELBOOK_PROGRAM, dir.file("kestrelbook"));
  }
  row.prepare(dir);
  fs::permissions(dir.path(), fs::perms(row.folderMode));
}

// The program started in the prepared folder.
PtyOptions optionsFor(const TempDir& dir, const Row& row) {
  PtyOptions options;
  options.raw = true;
  options.rawOutput = true;
  options.folder = dir.path();
  if (asNobody(row)) {
    options.program = dir.file("kestrelbook");
    options.prefix = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  }
  return options;
}

// Everything in the working folder and in dBase.
std::vector<std::string> contents(const TempDir& dir) {
  std::vector<std::string> names = folderContents(dir.path());
  if (pathExists(dir.file("dBase"))) {
    for (const std::string& name : folderContents(dir.file("dBase"))) {
      names.push_back("dBase/" + name);
    }
  }
  return names;
}

// Types a new record, one line a column, and waits for the menu after it.
void insert(PtySession& session, const Row& row, const std::string& first, std::size_t count) {
  const std::size_t start = session.output().size();
  act(session, "1", row.columns[0]);
  for (std::size_t i = 0; i < row.columns.size(); ++i) {
    const std::size_t from = session.output().size();
    session.send((i == 0 ? first : "x") + "\r");
    if (i + 1 < row.columns.size()) {
      ASSERT_TRUE(session.readUntil(row.columns[i + 1], kPatience, from)) << session.output();
    }
  }
  ASSERT_TRUE(session.readUntil("Total number of records: " + std::to_string(count) + ".",
                                kPatience, start))
      << session.output();
}

bool canRunUnprivileged() {
  return geteuid() != 0 || fs::exists("/usr/bin/setpriv");
}

TEST(EndToEndUnsaved, EveryChangeIsReportedAndLeavingAsksFirst) {
  std::string skipped;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    if (row.unprivileged && !canRunUnprivileged()) {
      skipped += std::string(skipped.empty() ? "" : ", ") + row.name;
      continue;
    }
    TempDir dir;
    prepare(dir, row);
    const std::vector<std::string> before = contents(dir);
    const std::string file = readFileBytes(dir.file(kRecordFile));
    PtySession session(optionsFor(dir, row));
    std::size_t count = row.records.size();
    const std::string menuEnd = count == 0 ? "Database is empty." : "Total number of records: 1.";
    ASSERT_TRUE(session.readUntil(menuEnd)) << session.output();
    EXPECT_TRUE(screenOf(session).starts_with(row.top + kMargin + "Kestrelbook\n"))
        << screenOf(session);

    // Insert: the ferror line stands above the menu, which still warns.
    for (const char* name : {"Cy", "Di"}) {
      if (count < 2) {
        insert(session, row, name, ++count);
        EXPECT_TRUE(screenOf(session).starts_with(kFerror + row.top.substr(row.top.find("Rec"))))
            << screenOf(session);
      }
    }
    // Leaving asks; n goes back to the menu.
    act(session, "x", kQuestion);
    EXPECT_TRUE(screenOf(session).ends_with("Total number of records: 2.\n\n" + kQuestion));
    act(session, "n", "Total number of records: 2.");
    EXPECT_TRUE(screenOf(session).ends_with("Total number of records: 2."));

    // Edit: the ferror line stands above the record-number prompt.
    act(session, "2", "Enter record number from 1 to 2: ");
    act(session, "1\r", "x - back\n");
    act(session, "3", "Editing record number1");
    for (std::size_t i = 0; i < row.columns.size(); ++i) {
      act(session, i == 0 ? "Bea\r" : "\r",
          i + 1 < row.columns.size() ? row.columns[i + 1] : "Enter record number");
    }
    EXPECT_TRUE(screenOf(session).starts_with(kFerror)) << screenOf(session);
    // Delete: the ferror line follows the deletion report.
    act(session, "1\r", "x - back\n");
    act(session, "4", "Enter record number from 1 to 1: ");
    const std::string deleted = screenOf(session);
    EXPECT_NE(deleted.find("Record number 1 deleted.\n"), std::string::npos) << deleted;
    EXPECT_NE(deleted.find("-\n\n\n" + kFerror), std::string::npos) << deleted;
    act(session, "\r", "Total number of records: 1.");

    // Leaving with y ends as always.
    act(session, "x", kQuestion);
    act(session, "y", "Thank you for using Kestrelbook.");
    EXPECT_EQ(session.waitForExit(), Ending::exited(0));
    EXPECT_EQ(contents(dir), before);
    EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), file);

    // Deleting every record: the removal that fails ends the program, saying why.
    PtySession second(optionsFor(dir, row));
    ASSERT_TRUE(second.readUntil(menuEnd)) << second.output();
    if (row.records.empty()) {
      insert(second, row, "Cy", 1);
    }
    act(second, "4", "n - no");
    second.send("y");
    EXPECT_EQ(second.waitForExit(), Ending::exited(1));
    EXPECT_TRUE(second.output().ends_with(row.removalError)) << second.output();
    EXPECT_EQ(contents(dir), before);
    EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), file);
    // The folder is removed by its owner.
    fs::permissions(dir.path(), fs::perms(0755));
    if (pathExists(dir.file("dBase"))) {
      fs::permissions(dir.file("dBase"), fs::perms(0755));
    }
  }
  if (!skipped.empty()) {
    GTEST_SKIP() << "needs setpriv to run the program as nobody, as root heeds no permissions: "
                 << skipped;
  }
}

// The folder made while the program runs: the next change saves every
// record typed before, and the warning and the question are gone.
TEST(EndToEndUnsaved, FolderMadeMeanwhileTheNextChangeSavesEverything) {
  const Row& row = kRows[0];
  TempDir dir;
  prepare(dir, row);
  PtySession session(optionsFor(dir, row));
  ASSERT_TRUE(session.readUntil("Database is empty.")) << session.output();
  insert(session, row, "Ann", 1);
  insert(session, row, "Bob", 2);
  EXPECT_FALSE(pathExists(dir.file("dBase")));
  fs::create_directory(dir.file("dBase"));
  insert(session, row, "Cy", 3);
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)),
            formatRecords({{"Ann", "x"}, {"Bob", "x"}, {"Cy", "x"}}));
  EXPECT_TRUE(screenOf(session).starts_with("\n\n\n\n\n\n" + kMargin + "Kestrelbook\n"))
      << screenOf(session);
  act(session, "x", "Thank you for using Kestrelbook.");
  EXPECT_EQ(session.output().find(kQuestion), std::string::npos);
  EXPECT_EQ(session.waitForExit(), Ending::exited(0));
}

}  // namespace
}  // namespace kestrel
