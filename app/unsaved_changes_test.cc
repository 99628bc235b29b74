// A disk too full to make the new file of a save: each change is reported
// with the ferror line, which stays on the screen after the clear that
// follows, and leaving asks before the changes are lost; once the disk has
// room, the next change saves everything and leaving asks nothing.
#include <gtest/gtest.h>

#include "app/app.h"
#include "base/fatal_error.h"
#include "platform/file_system_wrapper.h"
#include "store/record_file.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"

namespace kestrel {
namespace {

const std::string kClear(ScriptConsole::kClear);
const std::string kFerror = kMargin + "Cannot create or open file!\n";
const std::string kQuestion =
    "Changes of this run could not be saved and are lost if you leave now; leave anyway? (y/n)";
const std::string kMenuTop = "\n\n\n\n\n\n" + kMargin + "Kestrelbook\n";

// No new file can be made while full: the folder is there and open to it.
class FullDisk : public FileSystemWrapper {
 public:
  FullDisk() : FileSystemWrapper(systemFileSystem()) {}
  bool full = true;
  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override {
    return full ? Status::failed("No space left on device")
                : FileSystemWrapper::createTemporary(target, file);
  }
};

// A book of two records in a folder on the full disk.
struct FullDiskRun {
  FullDiskRun() : test(files, dir.path()) {
    writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nname\r\ncity\r\n");
    writeFileBytes(recordFilePath(dir.path()), old);
    startUp(test.program);
  }
  // The screens from the main menu on, with these keys and lines, to the end.
  std::string run(std::string keys, const std::vector<std::string>& lines) {
    test.console.addKeys(keys);
    for (const std::string& line : lines) {
      test.console.addLine(line);
    }
    runScreens(test.program, screen::MainMenu{});
    EXPECT_EQ(test.console.keysLeft(), 0u);
    EXPECT_EQ(test.console.linesLeft(), 0u);
    return test.console.takeTranscript();
  }
  TempDir dir;
  FullDisk files;
  TestProgram test;
  const std::string old = formatRecords({{"Ann", "Oslo"}, {"Bob", "Rome"}});
};

const std::string kFarewell =
    kClear + "\n\n\n\n\n\n" + kMargin + "Thank you for using Kestrelbook.\n";

TEST(UnsavedChanges, OnAFullDiskEveryChangeIsReportedAndLeavingAsks) {
  struct Change {
    const char* name;
    std::string keys;                // from the main menu back to it
    std::vector<std::string> lines;  // typed meanwhile
    std::string screen;              // the ferror line and what follows it
    std::vector<Record> records;     // in memory after the change
    // Another program's save of the same bytes, which a removal must keep
    // first: on the full disk it cannot, so the file is not removed.
    bool rewrittenBefore = false;
  };
  const Change changes[] = {
      // The menu is drawn below the ferror line, after the clear.
      {"insert",
       "1",
       {"Cy", "Nice"},
       kClear + kFerror + kMenuTop,
       {{"Ann", "Oslo"}, {"Bob", "Rome"}, {"Cy", "Nice"}}},
      // The editing screen clears before it saves: the prompt follows the line.
      {"edit",
       "23",
       {"1", "Bea", "", ""},
       kClear + kFerror + "\n\n" + kMargin + "Record display",
       {{"Bea", "Oslo"}, {"Bob", "Rome"}}},
      // No clear: the prompt follows the deletion report and the line.
      {"delete",
       "24",
       {"1", ""},
       "-\n\n\n" + kFerror + "\n\n" + kMargin + "Record display",
       {{"Bob", "Rome"}}},
      // The question's screen is cleared after the line: the menu shows it.
      {"delete all", "4y", {}, kClear + kFerror + kMenuTop, {}, true},
      // The keyword's byte is taught, and the configuration cannot be saved.
      {"a character learned during a search",
       "3",
       {"\xC4", "\xE4"},
       kFerror,
       {{"Ann", "Oslo"}, {"Bob", "Rome"}}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    FullDiskRun disk;
    if (change.rewrittenBefore) {
      writeFileBytes(recordFilePath(disk.dir.path()), disk.old);
    }
    // x asks, n goes back to the menu, x asks again and y leaves.
    const std::string transcript = disk.run(change.keys + "xnxy", change.lines);
    EXPECT_NE(transcript.find(change.screen), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("\n\n" + kQuestion + kClear + kMenuTop), std::string::npos)
        << transcript;
    EXPECT_TRUE(transcript.ends_with(kQuestion + kFarewell + "\n\n\n" + kMargin +
                                     "Enjoy your reading!\n\n\n"))
        << transcript;
    EXPECT_EQ(disk.test.program.records, change.records);
    EXPECT_EQ(readFileBytes(recordFilePath(disk.dir.path())), disk.old);
    EXPECT_EQ(folderContents(disk.dir.file("dBase")), std::vector<std::string>{"Kestrelbook.txt"});
  }
}

TEST(UnsavedChanges, WithRoomAgainTheNextChangeSavesAllAndLeavingAsksNothing) {
  FullDiskRun disk;
  disk.test.console.addKeys("1xn");
  disk.test.console.addLine("Cy");
  disk.test.console.addLine("Nice");
  EXPECT_THROW(runScreens(disk.test.program, screen::MainMenu{}), FatalError);  // keys used up
  EXPECT_NE(disk.test.console.takeTranscript().find(kQuestion), std::string::npos);
  disk.files.full = false;
  const std::string transcript = disk.run("1x", {"Di", "Pisa"});
  EXPECT_EQ(transcript.find(kQuestion), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find(kFerror), std::string::npos) << transcript;
  EXPECT_EQ(readFileBytes(recordFilePath(disk.dir.path())),
            formatRecords({{"Ann", "Oslo"}, {"Bob", "Rome"}, {"Cy", "Nice"}, {"Di", "Pisa"}}));
}

// A learned character whose configuration file cannot be written: its
// ferror line stays above the menu, and leaving asks, as for records.
TEST(UnsavedChanges, ALearnedCharacterNotSavedIsReportedAndLeavingAsks) {
  class ConfigurationRefused : public FileSystemWrapper {
   public:
    ConfigurationRefused() : FileSystemWrapper(systemFileSystem()) {}
    Status createTemporary(const std::string& target,
                           std::unique_ptr<WritableFile>& file) override {
      return target.ends_with("Kestrelbook.cfg") ? Status::failed("Permission denied")
                                                 : FileSystemWrapper::createTemporary(target, file);
    }
  } files;
  TempDir dir;
  const std::string config = "[columns]\r\nname\r\ncity\r\n";
  writeFileBytes(dir.file("Kestrelbook.cfg"), config);
  writeFileBytes(recordFilePath(dir.path()), formatRecords({{"Ann", "Oslo"}}));
  TestProgram test(files, dir.path());
  startUp(test.program);
  // A new record, whose check against the earlier one asks for the
  // character's lower case; then x, n, x, y.
  test.console.addKeys("1xnxy");
  for (const char* line : {"K\xC4ln", "x", "\xE4"}) {
    test.console.addLine(line);
  }
  runScreens(test.program, screen::MainMenu{});
  const std::string transcript = test.console.transcript();
  EXPECT_NE(transcript.find(kClear + kFerror + kMenuTop), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("\n\n" + kQuestion + kClear + kMenuTop), std::string::npos)
      << transcript;
  EXPECT_TRUE(transcript.ends_with(kQuestion + kFarewell + "\n\n\n" + kMargin +
                                   "Enjoy your reading!\n\n\n"))
      << transcript;
  EXPECT_EQ(readFileBytes(dir.file("Kestrelbook.cfg")), config);
  EXPECT_EQ(readFileBytes(recordFilePath(dir.path())),
            formatRecords({{"Ann", "Oslo"}, {"K\xC4ln", "x"}}));
}

// Nothing changes where everything is saved: x leaves at once.
TEST(UnsavedChanges, EverythingSavedLeavesWithoutAQuestion) {
  FullDiskRun disk;
  disk.files.full = false;
  const std::string transcript = disk.run("1x", {"Cy", "Nice"});
  EXPECT_TRUE(transcript.ends_with("Total number of records: 3." + kFarewell + "\n\n\n" + kMargin +
                                   "Enjoy your reading!\n\n\n"))
      << transcript;
}

// A paste that leaves and answers "y" loses nothing: only a key pressed for
// the question answers it, and the keys typed before it are dropped where a
// console cannot tell a paste.
TEST(UnsavedChanges, APastedYesDoesNotLeave) {
  FullDiskRun disk;
  disk.test.console.addKeys("1");
  // A pasted x at the menu asks nothing; a typed one asks, and pasted keys
  // do not answer.
  disk.test.console.addPastedKeys("xyY");
  disk.test.console.addKeys("x");
  disk.test.console.addPastedKeys("yY");
  const std::string transcript = disk.run("nxy", {"Cy", "Nice"});
  EXPECT_EQ(disk.test.console.discards(), 2);
  EXPECT_TRUE(transcript.ends_with(kQuestion + kFarewell + "\n\n\n" + kMargin +
                                   "Enjoy your reading!\n\n\n"))
      << transcript;
  EXPECT_NE(transcript.find(kQuestion + kClear), std::string::npos) << "n did not go back";
}

}  // namespace
}  // namespace kestrel
