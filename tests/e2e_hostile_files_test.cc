// The real programs given files of someone else's making: what is not a
// regular file, or another user's link, at a file's name ends the start with
// one line and never waits; a FIFO swapped in between two saves is refused
// and the records typed stay; a configuration or a CSV made to cost memory
// is refused or read within a bound, measured as the peak resident memory
// of the program (as GNU time reads it from its wait); an export never
// writes over the book.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "testing/pty_session.h"
#include "testing/small_book.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

const std::string kRecordFile = "dBase/Kestrelbook.txt";
const std::string kConfigFile = "Kestrelbook.cfg";
const std::string kConfig = "[columns]\r\nname\r\ncity\r\n";
const std::vector<Record> kOne = {{"Ann", "Oslo"}};
constexpr milliseconds kQuick{10000};

// The program in the folder on a terminal that passes bytes unchanged,
// standard input from the folder's input.txt.
PtyOptions exactTerminal(const TempDir& dir) {
  return exactTerminalIn(dir.path(), dir.file("input.txt"));
}

// A folder with the two-column configuration, one record, and input.
void prepareFolder(const TempDir& dir, const std::string& input = "Cy\r\nNice\r\n") {
  writeFileBytes(dir.file(kConfigFile), kConfig);
  writeFileBytes(dir.file(kRecordFile), formatRecords(kOne));
  writeFileBytes(dir.file("input.txt"), input);
}

// What the program wrote and how it ended, when it ends by itself at once.
std::string startAlone(const TempDir& dir) {
  PtySession session(exactTerminal(dir));
  const Ending ending = session.waitForExit(kQuick);
  std::ostringstream out;
  out << session.output() << "[" << ending << "]";
  return out.str();
}

// The way a file's name is taken at the start.
struct Blocker {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* said;
};

const Blocker kBlockers[] = {
    {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); },
     "a FIFO, not a regular file"},
    {"folder", [](const std::string& path) { ASSERT_TRUE(fs::create_directory(path)); },
     "a folder, not a regular file"},
    {"another user's link",
     [](const std::string& path) {
       ASSERT_EQ(symlink("/nonexistent/kestrel-test-target", path.c_str()), 0);
       ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
     },
     "a symbolic link of another user's, which is not followed"},
};

TEST(EndToEndHostileFiles, WhatIsNoRegularFileEndsTheStartWithOneLine) {
  for (const std::string& name : {kRecordFile, kConfigFile}) {
    for (const Blocker& blocker : kBlockers) {
      SCOPED_TRACE(std::string(blocker.name) + " at " + name);
      if (std::string(blocker.name) == "another user's link" && geteuid() != 0) {
        continue;  // only root may give a link to another user
      }
      TempDir dir;
      prepareFolder(dir);
      fs::remove(dir.file(name));
      blocker.make(dir.file(name));
      const auto before = folderContents(dir.file("dBase"));
      EXPECT_EQ(startAlone(dir), "Error: " + name + ": " + blocker.said + "\n[" +
                                     testing::PrintToString(Ending::exited(1)) + "]");
      EXPECT_EQ(folderContents(dir.file("dBase")), before);
    }
  }
}

// A FIFO swapped in between two saves: the save says so, nothing waits, and
// once the name is free the next save writes every record typed.
TEST(EndToEndHostileFiles, FifoSwappedInBetweenSavesKeepsTheTypedRecords) {
  TempDir dir;
  prepareFolder(dir, "Cy\r\nNice\r\nDi\r\nRome\r\nEd\r\nLima\r\n");
  PtySession session(exactTerminal(dir));
  ASSERT_TRUE(session.readUntil("Total number of records: 1.")) << session.output();
  session.send("1");
  ASSERT_TRUE(session.readUntil("Total number of records: 2.")) << session.output();
  fs::remove(dir.file(kRecordFile));
  ASSERT_EQ(mkfifo(dir.file(kRecordFile).c_str(), 0666), 0);
  const std::size_t before = session.output().size();
  session.send("1");
  ASSERT_TRUE(session.readUntil("Total number of records: 3.", kQuick, before)) << session.output();
  EXPECT_NE(session.output().find("Cannot create or open file!\n", before), std::string::npos);
  fs::remove(dir.file(kRecordFile));
  session.send("1");
  ASSERT_TRUE(session.readUntil("Total number of records: 4.", kQuick, before)) << session.output();
  session.send("x");
  EXPECT_EQ(session.waitForExit(kQuick), Ending::exited(0));
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)),
            formatRecords({{"Ann", "Oslo"}, {"Cy", "Nice"}, {"Di", "Rome"}, {"Ed", "Lima"}}));
}

// The command that runs a program and writes its peak resident memory, in
// KiB, to path: GNU time, which reads it from its wait for the program
// (getrusage of its child). The program is forked from that small process,
// so no memory of the test's own counts as the program's.
std::vector<std::string> measured(const std::string& path) {
  return {"/usr/bin/time", "-f", "%M", "-o", path};
}

// The peak, in MiB, that measured() wrote to path: its last line, after
// the exit status that GNU time writes first when it is not 0.
double peakMiB(const std::string& path) {
  std::string text = readFileBytes(path);
  while (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  return std::stod(text.substr(text.rfind('\n') + 1)) / 1024;
}

bool canMeasure() {
  return access("/usr/bin/time", X_OK) == 0;
}

// Whether the programs were built with the address sanitizer, as this test
// was: its allocator copies a block that grows and holds freed memory for a
// while, so the bounds on memory are the optimised build's to hold.
bool sanitized() {
  return dlsym(RTLD_DEFAULT, "__asan_init") != nullptr;
}

// The few MiB that any run of the programs takes, whatever its files; a
// sanitizer's own memory counts here too.
constexpr double kFewMiB = 40;

// A configuration of the columns given, and optionally the records.
struct MemoryCase {
  const char* name;
  std::function<std::string()> config;
  std::function<std::string()> records;
  std::string ends;  // the end of what the program writes, when it refuses
};

std::string columns(std::size_t count, std::size_t nameBytes, std::size_t longName = 0) {
  std::string text = "[indentation]\r\nleft_margin 1000\r\n\r\n[columns]\r\n";
  if (longName > 0) {
    text += std::string(longName, 'L') + "\r\n";
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = std::to_string(i);
    text += name + std::string(nameBytes > name.size() ? nameBytes - name.size() : 0, '.') + "\r\n";
  }
  return text;
}

std::string oneFieldRecords(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += "a\r\n\xC2\xAD\r\n";
  }
  return text;
}

const MemoryCase kMemoryCases[] = {
    {"a 1 MB column name and 1000 columns", [] { return columns(1000, 4, 1 << 20); },
     [] { return std::string(); },
     "Error: the configuration has a column name longer than 1000 bytes\n"},
    {"100,000 columns", [] { return columns(100000, 6); }, [] { return std::string(); },
     "Error: the configuration has more than 1000 columns\n"},
    {"1000 columns of 1000 bytes, at the limits", [] { return columns(1000, 1000); },
     [] { return oneFieldRecords(1000); }, ""},
    {"1000 columns and 600,000 records of one field", [] { return columns(1000, 4); },
     [] { return oneFieldRecords(600000); },
     "Error: dBase/Kestrelbook.txt: a save would add more than 1 GiB of empty fields to its "
     "records, to give each of them 1000 columns\n"},
};

TEST(EndToEndHostileFiles, ConfigurationsMadeToCostMemoryAreRefusedWithinABound) {
  if (!canMeasure()) {
    GTEST_SKIP() << "needs GNU time (/usr/bin/time) to measure the peak memory";
  }
  for (const MemoryCase& c : kMemoryCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFileBytes(dir.file(kConfigFile), c.config());
    const std::string records = c.records();
    if (!records.empty()) {
      writeFileBytes(dir.file(kRecordFile), records);
    }
    writeFileBytes(dir.file("input.txt"), "");
    const double files =
        static_cast<double>(fs::file_size(dir.file(kConfigFile)) + records.size()) / (1 << 20);
    PtyOptions options = exactTerminal(dir);
    options.prefix = measured(dir.file("peak.txt"));
    PtySession session(options);
    if (c.ends.empty()) {
      ASSERT_TRUE(session.readUntil("Total number of records: 1000.", kQuick)) << session.output();
      session.send("x");
    }
    const Ending ending = session.waitForExit(kQuick);
    const std::string output = session.output() + testing::PrintToString(ending);
    const double peak = peakMiB(dir.file("peak.txt"));
    if (c.ends.empty()) {
      EXPECT_TRUE(output.ends_with(testing::PrintToString(Ending::exited(0)))) << output;
    } else {
      EXPECT_TRUE(output.ends_with(c.ends + testing::PrintToString(Ending::exited(1)))) << output;
    }
    if (!sanitized()) {
      EXPECT_LT(peak, 3 * files + kFewMiB) << "files of " << files << " MiB";
    }
  }
}

// kestrelbook-csv, built beside the program.
std::string csvProgram() {
  return (fs::path(KESTRELBOOK_PROGRAM).parent_path() / "kestrelbook-csv").string();
}

// Runs kestrelbook-csv with the arguments in the folder; its exit status
// and what it wrote to standard error.
std::string runCsv(const TempDir& dir, std::vector<std::string> arguments,
                   std::vector<std::string> prefix = {}) {
  const std::string err = dir.file("csv-err.txt");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) {
      _exit(127);
    }
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    arguments.insert(arguments.begin(), csvProgram());
    arguments.insert(arguments.begin(), prefix.begin(), prefix.end());
    std::vector<char*> argv = argumentsOf(arguments);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + " " + readFileBytes(err);
}

// A CSV file of one field of 100 MB: the import holds the field twice (as
// read, and as the row's field, which the record's line is made of in
// place) and a few MiB.
TEST(EndToEndHostileFiles, ImportOfAHundredMegabyteFieldStaysWithinABound) {
  if (!canMeasure()) {
    GTEST_SKIP() << "needs GNU time (/usr/bin/time) to measure the peak memory";
  }
  TempDir dir;
  constexpr std::size_t kField = std::size_t{100} << 20;
  writeFileBytes(dir.file("big.csv"), "a,\"" + std::string(kField, 'x') + "\"\r\n");
  EXPECT_EQ(runCsv(dir, {"import", "big.csv"}, measured(dir.file("peak.txt"))), "0 ");
  const double peak = peakMiB(dir.file("peak.txt"));
  EXPECT_EQ(fs::file_size(dir.file(kRecordFile)), kField + 17);
  if (!sanitized()) {
    EXPECT_LT(peak, 2 * static_cast<double>(kField >> 20) + kFewMiB);
  }
}

// An export whose output is the record file or the configuration file, by
// its name or through a link, is refused before anything is written.
TEST(EndToEndHostileFiles, ExportOntoTheBookIsRefused) {
  TempDir dir;
  prepareFolder(dir);
  ASSERT_EQ(symlink("dBase/Kestrelbook.txt", dir.file("link.csv").c_str()), 0);
  ASSERT_EQ(symlink("Kestrelbook.cfg", dir.file("config.csv").c_str()), 0);
  const struct {
    std::string output;
    std::string file;
  } cases[] = {{kRecordFile, kRecordFile},
               {"./dBase/../dBase/Kestrelbook.txt", kRecordFile},
               {"link.csv", kRecordFile},
               {kConfigFile, kConfigFile},
               {"config.csv", kConfigFile}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(runCsv(dir, {"export", c.output}),
              "1 kestrelbook-csv: " + c.output + " is this folder's " + c.file +
                  ", which an export never writes over; nothing was exported\n");
    EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(kOne));
    EXPECT_EQ(readFileBytes(dir.file(kConfigFile)), kConfig);
  }
}

}  // namespace
}  // namespace kestrel
