// The Windows program under Wine against the POSIX program, session by
// session: the same keys, the same typed lines, the same files at the start
// must give the same standard output, the same exit status and the same bytes
// in both files. Clearings are compared by count and place: the POSIX program
// writes its escape sequence, and under Wine a stand-in command interpreter
// writes a mark in its place.
//
// How keys reach the Windows console under Wine: Wine opens a console only
// when one of its standard streams is a terminal, and reads keys from its
// standard input when that is the terminal. So wine gets a pseudo-terminal as
// standard input and standard error, standard output goes to a file (the
// program's exact bytes; on the terminal Wine would redraw its console), and
// typed lines come from a file through "cmd /c prog.exe < lines.txt", the
// real Windows arrangement of keys from the console and lines redirected.
//
// Run by scripts/test-windows, which names the Windows programs in
// KESTREL_WINDOWS_PROGRAM and KESTREL_CLEAR_MARKER and sets up the Wine prefix.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"
#include "tests/wine_program.h"

namespace kestrel {
namespace {

constexpr std::string_view kPosixClear = "\x1b[H\x1b[2J\x1b[3J";
constexpr std::string_view kClearMark = "<clear>";
// Wine's words for the system's refusal of a read-only file.
constexpr std::string_view kWineAccessDenied = "Access denied.";
// Wine starts a console and a command interpreter first: a slower start.
constexpr milliseconds kWinePatience{60000};

const std::string kRecordFile = "dBase/Kestrelbook.txt";
const std::string kTwoColumns = "[columns]\r\nname\r\ncity\r\n";
const std::vector<Record> kFour = {
    {"Ann", "Oslo"}, {"Bob", "Rome"}, {"Cy", "Nice"}, {"ann", "Rome"}};

struct Session {
  const char* name;
  std::optional<std::string> config;  // nullopt: a first start writes the defaults
  std::vector<Record> records;        // none: no record file
  // Typed on the console keyboard in pieces (typeKeys). Keys sent together
  // reach the Windows console as a paste's do and count as pasted there: one
  // that must count as typed (an x that leaves, a 3 or 4 at the record
  // display, an answer) comes last in its piece.
  std::string keys;
  std::vector<std::string> lines;  // standard input, one line each
  int exitStatus;
  std::string shown;  // a text the session must show, so it did what it is named for
  bool dataFolder = true;
  bool anotherCopy = false;  // a copy of the same build runs in the folder throughout
  // When not empty, what another program writes over the record file, in
  // place, once the main menu shows; the keys are typed after that.
  std::string rewrittenAtMenu = std::string();
  bool readOnlyRecordFile = false;  // in a dBase the program may write
};

const Session kSessions[] = {
    {"first start, keys ignored", std::nullopt, {}, "234q05 \r\x1b~x", {}, 0, "Database is empty."},
    {"insert", kTwoColumns, {}, "1x", {"Ann", "Oslo"}, 0, "Total number of records: 1."},
    {"duplicate",
     kTwoColumns,
     {{"Ann", "Oslo"}},
     "1xx",
     {" ann", "OSLO "},
     0,
     "A record with similar data is already in database"},
    {"learning dialogue with refused replies",
     kTwoColumns,
     {{"K\xC4ln", "x"}},
     "1xx",
     {"k\xE4ln", "x", "", "ab", "\xE4", "\xE4"},
     0,
     "Please enter its lower case version: \n"},
    {"browse", kTwoColumns, kFour, "2nnnbbbbxx", {"1"}, 0, "Record number 3"},
    {"select", kTwoColumns, kFour, "22x", {"3", ""}, 0, "Record number 3"},
    {"edit", kTwoColumns, kFour, "2|3|x", {"1", "Ada", "", ""}, 0, "Editing record number"},
    {"search with several matches",
     kTwoColumns,
     kFour,
     "3nnbxx",
     {"ROME"},
     0,
     "Records that match your keyword: 2.2 and 4."},
    {"delete one", kTwoColumns, kFour, "2|4|x", {"2", ""}, 0, "Record number 2 deleted."},
    {"delete the last one", kTwoColumns, {{"Ann", "Oslo"}}, "2|4|x", {"1"}, 0, "deleted."},
    {"delete all", kTwoColumns, kFour, "4|n|q4|y|x", {}, 0, "Database is empty."},
    {"overflow",
     kTwoColumns,
     kFour,
     "2",
     {"99999999999"},
     1,
     "Error: Error: overflow 9999999999\n"},
    {"input ends during the dialogue",
     kTwoColumns,
     {{"x", "K\xC4ln"}},
     "1",
     {"x", "y"},
     1,
     "Error: input ended before the lower case version of a character was typed\n"},
    // Nothing is saved: the menu says so from the start, and leaving asks
    // (n goes back to the menu, y leaves).
    {"no dBase folder",
     kTwoColumns,
     {},
     "1x|n|x|y",
     {"Ann", "Oslo"},
     0,
     "Records cannot be saved here: there is no folder dBase; create it, or start Kestrelbook in "
     "the folder where your records are\n",
     false},
    {"read-only record file",
     kTwoColumns,
     {{"Ann", "Oslo"}},
     "1x|n|x|y",
     {"Cy", "Nice"},
     0,
     "Records cannot be saved here: dBase/Kestrelbook.txt: Permission denied; allow writing to it, "
     "or start Kestrelbook in the folder where your records are\n",
     true,
     false,
     "",
     true},
    {"the second copy refused",
     kTwoColumns,
     {{"Ann", "Oslo"}},
     "1x",
     {"Cy", "Nice"},
     1,
     "Error: another copy of Kestrelbook is using this folder",
     true,
     true},
    {"another program rewrites the book at the menu",
     kTwoColumns,
     {{"Ann", "Oslo"}},
     "1x",
     {"Cy", "Nice"},
     0,
     "Another program changed dBase/Kestrelbook.txt while Kestrelbook ran; its version is kept in "
     "dBase/Kestrelbook.txt.other-version-1\n",
     true,
     false,
     formatRecords({{"Zed", "Rome"}, {"Yu", "Lima"}})},
};

// What one run left behind.
struct Outcome {
  Ending ending;
  std::string output;
  std::string config;
  std::string recordFile;
  std::string keptVersion;  // of the record file, by another program
};

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::size_t countOf(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) {
    ++count;
  }
  return count;
}

// How often the program has shown the texts in all, reading its output
// from the terminal or, under Wine, from the file the options name.
std::size_t timesShown(PtySession& program, const PtyOptions& options, bool onWine,
                       std::initializer_list<std::string_view> texts) {
  const std::string output = onWine ? readFileBytes(options.stdoutPath) : program.output();
  std::size_t count = 0;
  for (const std::string_view text : texts) {
    count += countOf(output, text);
  }
  return count;
}

// Waits until the program has shown the texts `times` times in all.
void awaitShown(PtySession& program, const PtyOptions& options, bool onWine,
                std::initializer_list<std::string_view> texts, std::size_t times = 1) {
  const auto deadline = std::chrono::steady_clock::now() + kWinePatience;
  while (timesShown(program, options, onWine, texts) < times) {
    if (std::chrono::steady_clock::now() >= deadline) {
      throw std::runtime_error("the program never showed " + std::string(*texts.begin()));
    }
    if (!onWine) {
      program.readUntil(*texts.begin(), milliseconds(20), program.output().size());
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
}

// The last texts of the screens that read a key (the main menu, the record
// display, the delete-all question, the question before leaving unsaved
// changes), shown once the whole screen is written and the key is awaited.
const std::initializer_list<std::string_view> kKeyScreens = {"x - exit Kestrelbook", "x - back",
                                                             "n - no", "(y/n)"};

// Types the session's keys, each piece after a "|" once the program has
// shown its next screen that reads a key, which then reads the piece's first
// key with nothing behind it (a question also drops the keys typed before
// it), each piece after a "~" once half a second has passed: an Escape
// before it is the Escape key, not the start of a key's sequence.
void typeKeys(PtySession& program, const PtyOptions& options, bool onWine, std::string_view keys) {
  if (keys.find('|') != std::string_view::npos) {
    awaitShown(program, options, onWine, kKeyScreens);
  }
  for (;;) {
    const std::size_t shown = timesShown(program, options, onWine, kKeyScreens);
    const std::size_t end = keys.find_first_of("|~");
    program.send(keys.substr(0, end));
    if (end == std::string_view::npos) {
      return;
    }
    if (keys[end] == '|') {
      awaitShown(program, options, onWine, kKeyScreens, shown + 1);
    }
    std::this_thread::sleep_for(milliseconds(500));  // the key read has begun
    keys.remove_prefix(end + 1);
  }
}

// Starts a copy that shows the main menu and so holds the folder.
std::unique_ptr<PtySession> startFirstCopy(const TempDir& dir, PtyOptions options, bool onWine) {
  if (onWine) {
    options.stdoutPath = dir.file("first-output.txt");
  }
  auto copy = std::make_unique<PtySession>(options);
  awaitShown(*copy, options, onWine, {"x - exit Kestrelbook"});
  return copy;
}

// Runs the session in a fresh folder with the program the options start.
Outcome run(const Session& session, PtyOptions options, bool onWine) {
  TempDir dir(session.dataFolder);
  if (session.config) {
    writeFileBytes(dir.file("Kestrelbook.cfg"), *session.config);
  }
  if (!session.records.empty()) {
    writeFileBytes(dir.file(kRecordFile), formatRecords(session.records));
  }
  if (session.readOnlyRecordFile) {
    namespace fs = std::filesystem;
    fs::permissions(dir.file(kRecordFile), fs::perms(0444));
    // Root heeds no permissions: there the POSIX program runs as nobody, in
    // folders it may write.
    if (!onWine && geteuid() == 0) {
      fs::copy_file(options.program, dir.file("kestrelbook"));
      options.program = dir.file("kestrelbook");
      options.prefix.insert(options.prefix.end(), {"/usr/bin/setpriv", "--reuid=nobody",
                                                   "--regid=nogroup", "--clear-groups"});
      fs::permissions(dir.path(), fs::perms(0777));
      fs::permissions(dir.file("dBase"), fs::perms(0777));
    }
  }
  std::string lines;
  for (const std::string& line : session.lines) {
    lines += line + "\r\n";
  }
  writeFileBytes(dir.file("lines.txt"), lines);
  options.raw = true;
  options.rawOutput = true;
  options.stdinPath = onWine ? "" : dir.file("lines.txt");
  options.stdoutPath = onWine ? dir.file("output.txt") : "";
  options.folder = dir.path();

  const milliseconds patience = onWine ? kWinePatience : kPatience;
  std::unique_ptr<PtySession> first;
  if (session.anotherCopy) {
    first = startFirstCopy(dir, options, onWine);
  }
  Outcome outcome;
  {
    PtySession program(options);
    if (!session.rewrittenAtMenu.empty()) {
      awaitShown(program, options, onWine, {"x - exit Kestrelbook"});
      writeFileBytes(dir.file(kRecordFile), session.rewrittenAtMenu);
    }
    typeKeys(program, options, onWine, session.keys);
    outcome.ending = program.waitForExit(patience);
    killLate(program);
    // The differences allowed: each system spells the record file's path,
    // and words its refusal of a read-only file, its own way.
    outcome.output =
        onWine ? replaceAll(replaceAll(readFileBytes(options.stdoutPath), "dBase\\", "dBase/"),
                            kWineAccessDenied, "Permission denied")
               : replaceAll(program.output(), kPosixClear, kClearMark);
  }
  if (first) {
    first->send("x");
    EXPECT_EQ(first->waitForExit(patience), Ending::exited(0)) << "the first copy";
    killLate(*first);
  }
  outcome.config = readFileBytes(dir.file("Kestrelbook.cfg"));
  outcome.recordFile = readFileBytes(dir.file(kRecordFile));
  outcome.keptVersion = readFileBytes(dir.file(kRecordFile + ".other-version-1"));
  return outcome;
}

// The Windows program writes to Wine's console in a single-byte code page,
// where a byte above 127 is a character of its own; the POSIX program runs
// in a single-byte locale too, so that both show the same bytes (a UTF-8
// terminal would show a lone C4 in caret form).
PtyOptions posixProgram() {
  PtyOptions options;
  options.prefix = {"/usr/bin/env", "LC_ALL=en_US.ISO-8859-1"};
  return options;
}

PtyOptions windowsProgram() {
  const std::string program = windowsPath(requiredEnvironment("KESTREL_WINDOWS_PROGRAM"));
  const std::string marker = windowsPath(requiredEnvironment("KESTREL_CLEAR_MARKER"));
  // The program given to wine's command interpreter is its whole command line.
  PtyOptions options;
  options.prefix = {wineProgram(), "cmd", "/c"};
  options.program = "set COMSPEC=" + marker + "&& " + program + " < lines.txt";
  return options;
}

void PrintTo(const Session& session, std::ostream* out) {
  *out << session.name;
}

class WineSessions : public testing::TestWithParam<Session> {};

TEST_P(WineSessions, WindowsProgramMatchesThePosixProgram) {
  const Session& session = GetParam();
  const Outcome posix = run(session, posixProgram(), false);
  const Outcome windows = run(session, windowsProgram(), true);
  EXPECT_EQ(posix.ending, Ending::exited(session.exitStatus)) << posix.output;
  EXPECT_NE(posix.output.find(session.shown), std::string::npos) << posix.output;
  if (session.exitStatus == 0) {  // the farewell clears the screen at least
    EXPECT_NE(posix.output.find(kClearMark), std::string::npos) << posix.output;
  }
  EXPECT_EQ(windows.ending, posix.ending);
  EXPECT_EQ(windows.output, posix.output);
  EXPECT_EQ(windows.config, posix.config);
  EXPECT_EQ(windows.recordFile, posix.recordFile);
  EXPECT_EQ(windows.keptVersion, posix.keptVersion);
  if (!session.rewrittenAtMenu.empty()) {
    EXPECT_EQ(posix.keptVersion, session.rewrittenAtMenu);
  }
  if (session.readOnlyRecordFile) {
    EXPECT_EQ(posix.recordFile, formatRecords(session.records));
  }
}

// Under Wine the Windows program's FlushFileBuffers reaches the system as
// fsync: traced by strace, the insert's save syncs its new file (Wine's
// server makes the rename, out of the trace's reach). With the system's
// syncs made to do nothing, this fails.
TEST(WineSyncs, TheWindowsProgramsSaveSyncsItsNewFile) {
  const std::string strace = "/usr/bin/strace";
  if (!std::filesystem::exists(strace)) {
    GTEST_SKIP() << "strace is missing";
  }
  const TempDir logs;
  const std::string log = logs.file("trace.log");
  PtyOptions options = windowsProgram();
  options.prefix.insert(options.prefix.begin(),
                        {strace, "-f", "-qq", "-y", "-o", log, "-e", "trace=fsync,fdatasync"});
  const Outcome outcome = run(kSessions[1], options, true);
  ASSERT_EQ(outcome.ending, Ending::exited(0)) << outcome.output;
  const std::string trace = readFileBytes(log);
  EXPECT_NE(trace.find("sync("), std::string::npos) << trace;
  EXPECT_NE(trace.find("Kestrelbook.txt.new-"), std::string::npos) << trace;
}

// The test names are the sessions' names in camel case.
std::string testName(const testing::TestParamInfo<Session>& info) {
  std::string name;
  bool upper = true;
  for (const char c : std::string_view(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, WineSessions, testing::ValuesIn(kSessions), testName);

}  // namespace
}  // namespace kestrel
