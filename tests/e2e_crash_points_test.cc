// The real program killed at every system call of a run that saves a file,
// or of an undo: strace delivers SIGKILL at the N-th call of one kind, for
// every N until the run gets through. Afterwards the file holds the old or
// the new content exactly (after an undo, the record file and its kept
// version hold both), and the next start leaves no stray file behind. The
// hang-up signal at the calls of a save leaves none even before the next
// start.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <set>

#include "config/configuration.h"
#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"
#include "testing/traced_program.h"

namespace kestrel {
namespace {

// Every kind of call that a start, a save or the clean-up makes on files.
const char* const kCalls[] = {"openat", "newfstatat", "flock",    "getdents64", "unlink",
                              "fchmod", "fchown",     "write",    "writev",     "fsync",
                              "close",  "rename",     "renameat2"};

struct CrashScenario {
  const char* name;
  std::function<void(const TempDir&)> prepare;  // fills the working folder
  std::string keys;                             // typed ahead at the start
  std::string file;                             // the file the run saves, in the folder
  std::function<std::string()> oldContent;
  std::function<std::string()> newContent;
};

const std::vector<Record> kOne = {{"Ann", "Oslo"}};
const std::vector<Record> kTwo = {{"Ann", "Oslo"}, {"Cy", "Nice"}};

const CrashScenario kScenarios[] = {
    {"a new record saved",
     [](const TempDir& dir) {
       writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nname\r\ncity\r\n");
       writeFileBytes(dir.file("dBase/Kestrelbook.txt"), formatRecords(kOne));
     },
     "1x", "dBase/Kestrelbook.txt", [] { return formatRecords(kOne); },
     [] { return formatRecords(kTwo); }},
    {"the first configuration written", [](const TempDir&) {}, "x", "Kestrelbook.cfg",
     [] { return std::string("<missing>"); },
     [] { return formatConfiguration(defaultConfiguration()); }},
};

// The program run in the folder, on a terminal that passes bytes unchanged,
// with the lines of a new record waiting in the folder's input.txt.
PtyOptions terminalWithInput(const TempDir& dir) {
  writeFileBytes(dir.file("input.txt"), "Cy\r\nNice\r\n");
  PtyOptions options;
  options.raw = true;
  options.rawOutput = true;
  options.stdinPath = dir.file("input.txt");
  options.folder = dir.path();
  return options;
}

std::vector<std::string> strayFiles(const TempDir& dir) {
  std::vector<std::string> stray;
  for (const std::string& folder : {dir.path(), dir.file("dBase")}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename().string().find(".new-") != std::string::npos) {
        stray.push_back(entry.path().string());
      }
    }
  }
  return stray;
}

// Runs the scenario sent the signal at the n-th call of the kind; false when
// the run got through, the call having been made fewer than n times. A
// signal that can be caught waits for a save under way: no file is left
// behind even before the next start.
bool crashAt(const CrashScenario& scenario, const std::string& call, int n, int signal = SIGKILL) {
  TempDir dir;
  scenario.prepare(dir);
  PtyOptions options = terminalWithInput(dir);
  options.prefix = underStrace(
      {"-o", "/dev/null", "-e",
       "inject=" + call + ":signal=" + std::to_string(signal) + ":when=" + std::to_string(n)});
  Ending ending;
  {
    PtySession session(options);
    session.send(scenario.keys);
    ending = session.waitForExit();
  }
  if (ending == Ending::exited(0)) {
    EXPECT_EQ(readFileBytes(dir.file(scenario.file)), scenario.newContent());
    return false;
  }
  EXPECT_EQ(ending, Ending::signalled(signal));
  const std::string after = readFileBytes(dir.file(scenario.file));
  EXPECT_TRUE(after == scenario.oldContent() || after == scenario.newContent())
      << scenario.file << " holds " << after.size() << " bytes";
  if (signal != SIGKILL) {
    EXPECT_EQ(strayFiles(dir), std::vector<std::string>{});
  }
  PtySession next(terminalWithInput(dir));
  next.send("x");
  EXPECT_EQ(next.waitForExit(), Ending::exited(0)) << next.output();
  EXPECT_EQ(strayFiles(dir), std::vector<std::string>{});
  if (after == scenario.newContent()) {
    EXPECT_EQ(readFileBytes(dir.file(scenario.file)), after);
  }
  return true;
}

TEST(EndToEndCrashPoints, KilledAtEveryCallTheFileIsOldOrNewAndNothingStrays) {
  if (!straceWorks()) {
    GTEST_SKIP() << "strace is missing or may not trace here";
  }
  int crashPoints = 0;
  for (const CrashScenario& scenario : kScenarios) {
    for (const std::string call : kCalls) {
      SCOPED_TRACE(testing::Message() << scenario.name << ", " << call);
      int n = 1;
      while (crashAt(scenario, call, n) && !HasFailure()) {
        ++n;
      }
      crashPoints += n - 1;
    }
  }
  RecordProperty("crash_points", crashPoints);
  std::printf("crash points tried: %d\n", crashPoints);
  EXPECT_GT(crashPoints, 100);
}

// The terminal hung up at every call that makes, writes, syncs and renames
// a file: the program ends by the hang-up signal, at once or once the save
// under way is over.
TEST(EndToEndCrashPoints, HungUpAtEveryCallOfASaveTheFileIsOldOrNewAndNothingIsLeft) {
  if (!straceWorks()) {
    GTEST_SKIP() << "strace is missing or may not trace here";
  }
  for (const CrashScenario& scenario : kScenarios) {
    for (const std::string call : {"openat", "fchmod", "write", "fsync", "rename"}) {
      SCOPED_TRACE(testing::Message() << scenario.name << ", " << call);
      for (int n = 1; crashAt(scenario, call, n, SIGHUP) && !HasFailure(); ++n) {
      }
    }
  }
}

// The ways an undo swaps the record file and its kept version: in one call
// where the system can, else in steps, with a second name for the record
// file or, where the system has none either, a copy of it. strace refuses
// the calls that a system without them refuses.
struct UndoWay {
  const char* name;
  std::string refused;  // an injection of strace's, or ""
  std::vector<std::string> calls;
};

const UndoWay kUndoWays[] = {
    {"in one call", "", {"openat", "newfstatat", "fchmod", "fsync", "renameat2", "close"}},
    {"in steps",
     "inject=renameat2:error=EINVAL",
     {"openat", "newfstatat", "fchmod", "link", "linkat", "rename", "fsync", "close"}},
    {"in steps with a copy",
     "inject=renameat2,link,linkat:error=EPERM",
     {"openat", "newfstatat", "fchmod", "write", "writev", "fsync", "rename", "close"}},
};

// Runs kestrelbook --undo on a book changed from kOne to kTwo, killed at the
// n-th call of the kind, and then the next start; false when the undo got
// through, the call having been made fewer than n times. Either way the
// record file and its kept version hold the book before and the book
// after, one each, and nothing else is left beside them.
bool undoCrashAt(const UndoWay& way, const std::string& call, int n) {
  TempDir dir;
  writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nname\r\ncity\r\n");
  const std::string records = dir.file("dBase/Kestrelbook.txt");
  writeFileBytes(records, formatRecords(kTwo));
  writeFileBytes(records + ".previous", formatRecords(kOne));
  PtyOptions options = terminalWithInput(dir);
  options.arguments = {"--undo"};
  options.prefix = underStrace({"-o", "/dev/null"});
  for (const std::string& inject :
       {way.refused, "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(n)}) {
    if (!inject.empty()) {
      options.prefix.insert(options.prefix.end(), {"-e", inject});
    }
  }
  Ending ending;
  {
    PtySession session(options);
    ending = session.waitForExit();
  }
  if (ending == Ending::exited(0)) {
    EXPECT_EQ(readFileBytes(records), formatRecords(kOne));
    EXPECT_EQ(readFileBytes(records + ".previous"), formatRecords(kTwo));
    return false;
  }
  EXPECT_EQ(ending, Ending::signalled(SIGKILL));
  PtySession next(terminalWithInput(dir));
  next.send("x");
  EXPECT_EQ(next.waitForExit(), Ending::exited(0)) << next.output();
  const std::set<std::string> versions = {readFileBytes(records),
                                          readFileBytes(records + ".previous")};
  EXPECT_EQ(versions, std::set<std::string>({formatRecords(kOne), formatRecords(kTwo)}));
  EXPECT_EQ(strayFiles(dir), std::vector<std::string>{});
  EXPECT_FALSE(pathExists(records + ".undone"));
  return true;
}

TEST(EndToEndCrashPoints, AnUndoKilledAtEveryCallLosesNeitherVersion) {
  if (!straceWorks()) {
    GTEST_SKIP() << "strace is missing or may not trace here";
  }
  for (const UndoWay& way : kUndoWays) {
    int crashPoints = 0;
    for (const std::string& call : way.calls) {
      SCOPED_TRACE(testing::Message() << way.name << ", " << call);
      int n = 1;
      while (undoCrashAt(way, call, n) && !HasFailure()) {
        ++n;
      }
      crashPoints += n - 1;
    }
    std::printf("undo %s: crash points tried: %d\n", way.name, crashPoints);
    EXPECT_GT(crashPoints, 10) << way.name;
  }
}

}  // namespace
}  // namespace kestrel
