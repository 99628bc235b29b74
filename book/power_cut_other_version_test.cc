// The power cut at every step of an insert made after another program put
// its own version of the record file in place, the program's own code
// running on a disk in memory: the other program's version is whole at the
// record file or at its kept name at every moment.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "config/configuration.h"
#include "store/record_file.h"
#include "testing/power_cut_file_system.h"
#include "testing/script_console.h"
#include "testing/test_program.h"

namespace kestrel {
namespace {

const std::string kRecordFile = recordFilePath(".");
const std::vector<Record> kAnn = {{"Ann", "Oslo"}};
const std::vector<Record> kAnnCy = {{"Ann", "Oslo"}, {"Cy", "Nice"}};

// Two columns and kAnn, in the folder dBase.
void book(Disk& disk) {
  Configuration config = defaultConfiguration();
  config.columnNames = {"name", "city"};
  disk.putFile("Kestrelbook.cfg", formatConfiguration(config));
  disk.putFile(kRecordFile, formatRecords(kAnn));
}

// The temporary files of crashed saves beside the record file.
bool temporaryLeft(const Disk& disk) {
  for (const std::string& name : disk.namesBeside(kRecordFile)) {
    if (isTemporaryOf(name, kRecordFile)) {
      return true;
    }
  }
  return false;
}

// The problems at every cut of an insert made after another program put its
// own version of the record file in place: that version must be whole at the
// record file or at its kept name at every moment, the kept name must hold it
// whole or not exist, and after the save the record file holds the new book.
std::vector<std::string> otherVersionProblems(SyncFault fault) {
  const std::string other = formatRecords({{"Zed", "Rome"}});
  const std::string fresh = formatRecords(kAnnCy);
  const std::string keptName = kRecordFile + ".other-version-1";
  Disk disk;
  disk.addFolder("dBase");
  book(disk);
  PowerCutFileSystem files(disk, fault);
  ScriptConsole console("1x", {"Cy", "Nice"});
  Book loaded(files);
  Program program(console, loaded);
  startUp(program);
  files.disk().putFile(kRecordFile, other);  // the other program's write, on the disk
  files.recordCuts();
  runScreens(program, screen::MainMenu{});
  std::vector<std::string> problems;
  const std::vector<PowerCutFileSystem::Cut>& cuts = files.cuts();
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const bool returned = i + 1 == cuts.size();
    for (const Disk& state : cuts[i].disk.keptStates()) {
      const std::optional<std::string> records = state.content(kRecordFile);
      const std::optional<std::string> kept = state.content(keptName);
      const std::string at = "cut " + std::to_string(i) + " after " + cuts[i].after + ": ";
      if (kept && kept != other) {
        problems.push_back(at + "the kept version is not whole");
      }
      if (records != other && kept != other) {
        problems.push_back(at + "the other program's version is lost");
      }
      if (records != other && records != fresh) {
        problems.push_back(at + "the record file holds neither version");
      }
      if (returned && (records != fresh || kept != other)) {
        problems.push_back(at + "the save returned before both files were on the disk");
      }
      PowerCutFileSystem next(state);
      ScriptConsole nextConsole("x");
      Book nextBook(next);
      Program nextProgram(nextConsole, nextBook);
      runProgram(nextProgram);
      if (temporaryLeft(next.disk()) || next.disk().content(keptName) != kept) {
        problems.push_back(at + "the next start did not leave exactly the kept version");
      }
    }
  }
  return problems;
}

TEST(PowerCut, AnotherProgramsVersionIsWholeSomewhereAtEveryCut) {
  const std::vector<std::string> problems = otherVersionProblems(SyncFault::kNone);
  for (std::size_t i = 0; i < problems.size() && i < 5; ++i) {
    ADD_FAILURE() << problems[i];
  }
  // The same cuts find a copy that was never synced.
  EXPECT_FALSE(otherVersionProblems(SyncFault::kSkipFileSync).empty());
}

}  // namespace
}  // namespace kestrel
