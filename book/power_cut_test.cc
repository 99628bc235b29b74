// The power cut at every step of every save: each save the program and the
// CSV tool make runs through their own code on a disk in memory, and the
// power goes before and after each call into the file system. From every
// state the disk may then be left in, the program starts again. The
// configuration and the record file must each hold their old content or
// their new content exactly (the new one once the save has returned), keep
// their mode and their link, and the next start must work and leave no
// crashed save's temporary file behind.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <iostream>

#include "app/app.h"
#include "config/configuration.h"
#include "store/record_file.h"
#include "testing/faulty_file_system.h"
#include "testing/power_cut_file_system.h"
#include "testing/saved_text.h"
#include "testing/script_console.h"
#include "testing/test_program.h"
#include "tools/csv_tool.h"

namespace kestrel {
namespace {

const std::string kConfigFile = "Kestrelbook.cfg";
const std::string kRecordFile = recordFilePath(".");

// What the two files hold; nullopt for no file.
struct Files {
  std::optional<std::string> config;
  std::optional<std::string> records;
  bool operator==(const Files&) const = default;
};

Files filesOn(const Disk& disk) {
  return {disk.content(kConfigFile), disk.content(kRecordFile)};
}

// A save the program makes, driven through the program's own code.
struct Save {
  std::string name;
  std::function<void(Disk&)> prepare;            // the disk before, which has dBase
  std::function<void(PowerCutFileSystem&)> run;  // makes the save, recording cut points
  Files expected;                                // the files after the save
  bool writes = true;                            // false: it only renames or removes files
};

// A run of the program: start-up, then the keys and lines typed. The cut
// points start with the screens, or with start-up when the save is made there.
std::function<void(PowerCutFileSystem&)> session(std::string keys, std::vector<std::string> lines,
                                                 bool cutStartUp = false) {
  return [=](PowerCutFileSystem& files) {
    ScriptConsole console(keys, lines);
    Book book(files);
    Program program(console, book);
    if (cutStartUp) {
      files.recordCuts();
    }
    startUp(program);
    if (!cutStartUp) {
      files.recordCuts();
    }
    runScreens(program, screen::MainMenu{});
    EXPECT_EQ(console.keysLeft() + console.linesLeft(), 0u) << console.transcript();
  };
}

std::string twoColumns(unsigned char taught = 0) {
  Configuration config = defaultConfiguration();
  config.columnNames = {"name", "city"};
  if (taught != 0) {
    config.specialCharacters[taught] = 0xE9;
  }
  return formatConfiguration(config);
}

const std::vector<Record> kAnn = {{"Ann", "Oslo"}};
const std::vector<Record> kAnnCy = {{"Ann", "Oslo"}, {"Cy", "Nice"}};

// Two columns and the records given, in the folder dBase.
std::function<void(Disk&)> book(const std::vector<Record>& records, unsigned mode = 0644) {
  return [=](Disk& disk) {
    disk.putFile(kConfigFile, twoColumns());
    disk.putFile(kRecordFile, formatRecords(records), mode);
  };
}

// A book changed from kAnn to kAnnCy, the record file of the mode given and
// the version kept before the change of the usual one.
std::function<void(Disk&)> changed(unsigned mode) {
  return [=](Disk& disk) {
    book(kAnnCy, mode)(disk);
    disk.putFile(kRecordFile + ".previous", formatRecords(kAnn));
  };
}

// How an undo swaps the record file and its kept version: as the system can.
enum UndoWay { kOneCall, kSteps, kStepsWithACopy };

// An undo, its cut points after the lock.
std::function<void(PowerCutFileSystem&)> undo(UndoWay way) {
  return [=](PowerCutFileSystem& disk) {
    WithoutSwaps withoutSwaps(disk, way == kSteps);
    Book book(way == kOneCall ? static_cast<FileSystem&>(disk) : withoutSwaps);
    ASSERT_TRUE(book.lock().ok());
    disk.recordCuts();
    Book::Undone undone;
    EXPECT_TRUE(book.undo(undone).ok());
  };
}

std::vector<Save> saves() {
  const std::string config = twoColumns();
  return {
      {"insert", book(kAnn), session("1x", {"Cy", "Nice"}), {config, formatRecords(kAnnCy)}},
      {"edit",
       book(kAnnCy),
       session("23x", {"1", "Bea", "", ""}),
       {config, formatRecords({{"Bea", "Oslo"}, {"Cy", "Nice"}})}},
      {"delete one of two",
       book(kAnnCy),
       session("24x", {"1", ""}),
       {config, formatRecords({{"Cy", "Nice"}})}},
      {"configuration at first start",
       [](Disk&) {},
       session("x", {}, true),
       {formatConfiguration(defaultConfiguration()), std::nullopt}},
      {"configuration after a learned pair",
       book(kAnn),
       session("1x", {"\xC9mile", "Paris", "\xE9"}),
       {twoColumns(0xC9), formatRecords({{"Ann", "Oslo"}, {"\xC9mile", "Paris"}})}},
      {"delete the last record", book(kAnn), session("24x", {"1"}), {config, std::nullopt}, false},
      {"delete the whole database",
       book(kAnnCy),
       session("4yx", {}),
       {config, std::nullopt},
       false},
      {"CSV import",
       [](Disk& disk) {
         book(kAnn)(disk);
         disk.putFile("in.csv", "name,city\r\nCy,Nice\r\n");
       },
       [](PowerCutFileSystem& files) {
         files.recordCuts();
         csv::Output output;
         EXPECT_EQ(csv::runTool({"import", "in.csv"}, files, ".", output), csv::kDone)
             << output.err;
       },
       {config, formatRecords(kAnnCy)}},
      {"insert through a symbolic link",
       [](Disk& disk) {
         disk.addFolder("shelf");
         disk.putFile(kConfigFile, twoColumns());
         disk.putFile("shelf/book.txt", formatRecords(kAnn));
         disk.putLink(kRecordFile, "../shelf/book.txt");
       },
       session("1x", {"Cy", "Nice"}),
       {config, formatRecords(kAnnCy)}},
      {"edit of a private file",
       book(kAnnCy, 0600),
       session("23x", {"1", "", "Rome", ""}),
       {config, formatRecords({{"Ann", "Rome"}, {"Cy", "Nice"}})}},
      {"undo of the last change",
       changed(0644),
       undo(kOneCall),
       {config, formatRecords(kAnn)},
       false},
      {"undo of a private book",
       changed(0600),
       undo(kOneCall),
       {config, formatRecords(kAnn)},
       false},
      {"undo in steps", changed(0600), undo(kSteps), {config, formatRecords(kAnn)}, false},
      {"undo in steps with a copy",
       changed(0600),
       undo(kStepsWithACopy),
       {config, formatRecords(kAnn)}},
  };
}

// The kept version of the record file on the disk: beside it, or beside its
// link's target.
std::string keptVersionPath(const Disk& disk) {
  return disk.resolve(kRecordFile).value_or(kRecordFile) + ".previous";
}

struct Tally {
  std::size_t cutPoints = 0;
  std::size_t states = 0;       // kept states checked, over all cut points
  std::size_t temporaries = 0;  // of them, those holding a crashed save's temporary file
  std::size_t badStates = 0;
  std::vector<std::string> problems;
};

// What a file holds, against what it held before the save and after it.
std::string shown(const std::optional<std::string>& content, const std::optional<std::string>& old,
                  const std::optional<std::string>& fresh) {
  if (content == fresh) {
    return "its new content";
  }
  if (content == old) {
    return "its old content";
  }
  return (content ? std::to_string(content->size()) + " bytes" : std::string("no file")) +
         ", neither its old content nor its new";
}

// The temporary files of crashed saves of the two files on the disk.
std::vector<std::string> temporaries(const Disk& disk) {
  std::vector<std::string> targets = {kConfigFile, kRecordFile};
  if (const auto target = disk.resolve(kRecordFile); target && *target != kRecordFile) {
    targets.push_back(*target);
  }
  std::vector<std::string> found;
  for (const std::string& target : targets) {
    for (const std::string& name : disk.namesBeside(target)) {
      if (isTemporaryOf(name, target)) {
        found.push_back(name);
      }
    }
  }
  return found;
}

// The problems of one kept state: what the files hold, and the next start.
std::vector<std::string> checkKept(const Disk& kept, const Disk& before, const Files& fresh,
                                   bool returned) {
  std::vector<std::string> problems;
  const Files old = filesOn(before);
  const Files now = filesOn(kept);
  const auto check = [&](const char* name, const std::string& path,
                         const std::optional<std::string> Files::*file) {
    if (now.*file != fresh.*file && (returned || now.*file != old.*file)) {
      problems.push_back(std::string(name) + " holds " + shown(now.*file, old.*file, fresh.*file) +
                         (returned ? " after the save returned" : ""));
    }
    if (now.*file && before.mode(path) && kept.mode(path) != before.mode(path)) {
      problems.push_back(std::string(name) + " lost its mode");
    }
    if (now.*file && before.isLink(path) && !kept.isLink(path)) {
      problems.push_back(std::string(name) + " is no longer a link");
    }
  };
  check("the configuration", kConfigFile, &Files::config);
  check("the record file", kRecordFile, &Files::records);
  // The version an undo brings back is whole or gone: the record file as it
  // was before the change, or the version kept before; once the change is
  // made, the file before it, when there was one.
  const std::string keptPath = keptVersionPath(before);
  const std::optional<std::string> keptVersion = kept.content(keptPath);
  if (keptVersion && keptVersion != old.records && keptVersion != before.content(keptPath)) {
    problems.push_back("the kept version holds " + std::to_string(keptVersion->size()) +
                       " bytes, neither the file before the change nor the version kept before");
  }
  if (returned && old.records && keptVersion != old.records) {
    problems.push_back("the kept version is not the file before the change after it returned");
  }

  PowerCutFileSystem files(kept);
  ScriptConsole console("x");
  Book book(files);
  Program program(console, book);
  try {
    runProgram(program);
  } catch (const std::exception& error) {
    problems.push_back(std::string("the next start failed: ") + error.what());
    return problems;
  }
  if (console.transcript().find("Cannot create or open file!") != std::string::npos) {
    problems.push_back("the next start could not open a file");
  }
  // An undo cut off part-way is finished by the start, before it loads.
  const std::optional<std::string> loaded = files.disk().content(kRecordFile);
  if (savedText(program.records) != loaded.value_or("")) {
    problems.push_back("the next start loaded other records than the file holds");
  }
  if (loaded != fresh.records && loaded != old.records) {
    problems.push_back("the next start left the record file neither old nor new");
  }
  for (const std::string& stale : temporaries(files.disk())) {
    problems.push_back("the next start left " + stale);
  }
  // Nor the name a version has while an undo swaps in steps.
  if (const std::string undone = before.resolve(kRecordFile).value_or(kRecordFile) + ".undone";
      files.disk().exists(undone)) {
    problems.push_back("the next start left " + undone);
  }
  return problems;
}

Tally cutEverywhere(const Save& save, SyncFault fault) {
  Disk disk;
  disk.addFolder("dBase");
  save.prepare(disk);
  PowerCutFileSystem files(disk, fault);
  save.run(files);
  Tally tally;
  if (filesOn(files.disk()) != save.expected) {
    tally.problems.push_back("the save did not write what it should");
  }
  const std::vector<PowerCutFileSystem::Cut>& cuts = files.cuts();
  tally.cutPoints = cuts.size();
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const bool returned = i + 1 == cuts.size();
    for (const Disk& kept : cuts[i].disk.keptStates()) {
      ++tally.states;
      tally.temporaries += temporaries(kept).empty() ? 0 : 1;
      const std::vector<std::string> problems = checkKept(kept, disk, save.expected, returned);
      tally.badStates += problems.empty() ? 0 : 1;
      for (const std::string& problem : problems) {
        tally.problems.push_back("cut " + std::to_string(i) + " after " +
                                 (i == 0 ? "nothing" : cuts[i].after) + ": " + problem);
      }
    }
  }
  return tally;
}

TEST(PowerCut, EveryCutLeavesEachFileOldOrNewAndTheNextStartClean) {
  std::size_t cutPoints = 0;
  std::size_t states = 0;
  std::size_t temporaryStates = 0;
  for (const Save& save : saves()) {
    SCOPED_TRACE(save.name);
    const Tally tally = cutEverywhere(save, SyncFault::kNone);
    for (std::size_t i = 0; i < tally.problems.size() && i < 5; ++i) {
      ADD_FAILURE() << tally.problems[i];
    }
    EXPECT_GT(tally.states, tally.cutPoints) << "no cut left an unsynced piece to choose";
    std::cout << "power cut, " << save.name << ": " << tally.cutPoints << " cut points, "
              << tally.states << " kept states checked, " << tally.temporaries
              << " with a temporary file\n";
    cutPoints += tally.cutPoints;
    states += tally.states;
    temporaryStates += tally.temporaries;
  }
  RecordProperty("cut_points", static_cast<int>(cutPoints));
  RecordProperty("kept_states", static_cast<int>(states));
  std::cout << "power cut, all saves: " << cutPoints << " cut points, " << states
            << " kept states checked, " << temporaryStates << " with a temporary file\n";
  EXPECT_GT(temporaryStates, 0u) << "no state tried the removal of a stale temporary file";
}

// The same table on a disk that does a sync wrong must find it: a file sync
// skipped or moved after the rename leaves the file cut short under its new
// name; a folder sync skipped lets a finished save or removal come undone.
TEST(PowerCut, TheTableFindsASkippedOrLateSync) {
  struct FaultCase {
    const char* name;
    SyncFault fault;
    bool removalsToo;  // a save that only removes a file depends on it too
  };
  const FaultCase faults[] = {
      {"file syncs skipped", SyncFault::kSkipFileSync, false},
      {"folder syncs skipped", SyncFault::kSkipFolderSync, true},
      {"file sync after the rename", SyncFault::kFileSyncAfterRename, false},
  };
  for (const FaultCase& c : faults) {
    for (const Save& save : saves()) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << save.name);
      const Tally tally = cutEverywhere(save, c.fault);
      EXPECT_EQ(tally.badStates > 0, save.writes || c.removalsToo)
          << (tally.problems.empty() ? "" : tally.problems.front());
      std::cout << "power cut with " << c.name << ", " << save.name << ": " << tally.badStates
                << " of " << tally.states << " kept states wrong"
                << (tally.problems.empty() ? "" : "; first: " + tally.problems.front()) << "\n";
    }
  }
}

}  // namespace
}  // namespace kestrel
