// The real program from start to end: the first screen on a terminal, the
// farewell, the terminal's modes left as they were found however the program
// ends, and the refusal to run without any terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "testing/pty_session.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

const std::string kMargin(16, ' ');
constexpr std::string_view kClear = "\x1b[H\x1b[2J\x1b[3J";
constexpr std::size_t kDefaultConfigSize = 1856;

// Two records, each closed by a line holding only a soft hyphen.
const std::string kTwoRecords = "a\r\nb\r\n\xC2\xAD\r\nc\r\n\xC2\xAD\r\n";

struct StartCase {
  const char* name;
  std::optional<std::string> recordFile;
  std::string menuEnd;  // the exact last bytes of the main menu
  std::string ignoredKeys;
  char exitKey;
  std::optional<std::string> standardInput;  // a file instead of the terminal
};

const StartCase kStartCases[] = {
    {"fresh folder", std::nullopt, kMargin + "Database is empty.\n", "234q05 \x1b\x03\r", 'x',
     std::nullopt},
    {"two records", kTwoRecords, kMargin + "Total number of records: 2.", "q05 \x1b\x03\r", 'X',
     std::nullopt},
    {"input from a file", std::nullopt, kMargin + "Database is empty.\n", "q", 'x', "x\r\nX\r\n"},
};

// Keys that are not accepted must write nothing: everything after the menu
// up to the farewell's screen clearing would be their doing; and the exit key
// must be the one that ended the program, so no typed key is left unread.
// Keys come from the terminal even when standard input is a file. The
// terminal passes bytes unchanged both ways, so the output is compared exactly.
TEST(EndToEndStart, MenuIgnoredKeysAndFarewell) {
  for (const StartCase& c : kStartCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.recordFile) {
      writeFileBytes(dir.file("dBase/Kestrelbook.txt"), *c.recordFile);
    }
    PtyOptions exact;
    exact.folder = dir.path();
    if (c.standardInput) {
      writeFileBytes(dir.file("input.txt"), *c.standardInput);
      exact.stdinPath = dir.file("input.txt");
    }
    exact.raw = true;
    exact.rawOutput = true;
    PtySession session(exact);
    ASSERT_TRUE(session.readUntil(c.menuEnd)) << session.output();
    EXPECT_TRUE(session.output().starts_with(kClear)) << session.output();
    EXPECT_EQ(readFileBytes(dir.file("Kestrelbook.cfg")).size(), kDefaultConfigSize);

    session.send(c.ignoredKeys);
    // After a pause: a key in the same burst as an Escape is the Escape's.
    std::this_thread::sleep_for(milliseconds(400));
    session.send(std::string(1, c.exitKey));
    ASSERT_TRUE(session.readUntil(kMargin + "Enjoy your reading!")) << session.output();
    EXPECT_EQ(session.waitForExit(), Ending::exited(0));
    EXPECT_EQ(session.unreadInput(), 0u);

    const std::string& out = session.output();
    const std::size_t menuEnd = out.find(c.menuEnd) + c.menuEnd.size();
    const std::string after = out.substr(menuEnd);
    EXPECT_TRUE(after.starts_with(kClear)) << "after the menu: " << after;
    EXPECT_LT(after.find(kMargin + "Thank you for using Kestrelbook."),
              after.find(kMargin + "Enjoy your reading!"));
    if (c.recordFile) {
      EXPECT_EQ(readFileBytes(dir.file("dBase/Kestrelbook.txt")), *c.recordFile);
    }
  }
}

void expectSameModes(const termios& before, const termios& after) {
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0);
}

bool readingAKey(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == IEXTEN;
}

struct EndingCase {
  const char* name;
  int signal;  // 0: the user presses "x"
  Ending expected;
};

void PrintTo(const EndingCase& c, std::ostream* out) {
  *out << c.name;
}

class EndToEndModes : public testing::TestWithParam<EndingCase> {};

// The modes are checked while the program waits for a key, so the test knows
// they were really changed before the program ends.
TEST_P(EndToEndModes, AreRestoredHoweverTheProgramEnds) {
  TempDir dir;
  PtyOptions options;
  options.folder = dir.path();
  PtySession session(options);
  const termios before = session.initialModes();
  ASSERT_FALSE(readingAKey(before));
  ASSERT_EQ(before.c_lflag & (ICANON | ECHO | ISIG), tcflag_t{ICANON | ECHO | ISIG});

  ASSERT_TRUE(session.readUntil(kMargin + "Database is empty.")) << session.output();
  ASSERT_TRUE(session.waitForModes(readingAKey)) << "the program never changed the modes";
  if (GetParam().signal == 0) {
    session.send("x");
  } else {
    session.kill(GetParam().signal);
  }
  EXPECT_EQ(session.waitForExit(), GetParam().expected);
  expectSameModes(before, session.modes());
}

// Every signal whose default action ends the process, as it may come from a
// user, the system or a fault, ends the program by that very signal.
INSTANTIATE_TEST_SUITE_P(
    Endings, EndToEndModes,
    testing::Values(EndingCase{"ExitKey", 0, Ending::exited(0)},
                    EndingCase{"Sigterm", SIGTERM, Ending::signalled(SIGTERM)},
                    EndingCase{"Sighup", SIGHUP, Ending::signalled(SIGHUP)},
                    EndingCase{"Sigint", SIGINT, Ending::signalled(SIGINT)},
                    EndingCase{"Sigquit", SIGQUIT, Ending::signalled(SIGQUIT)},
                    EndingCase{"Sigusr1", SIGUSR1, Ending::signalled(SIGUSR1)},
                    EndingCase{"Sigusr2", SIGUSR2, Ending::signalled(SIGUSR2)},
                    EndingCase{"Sigalrm", SIGALRM, Ending::signalled(SIGALRM)},
                    EndingCase{"Sigpipe", SIGPIPE, Ending::signalled(SIGPIPE)},
                    EndingCase{"Sigvtalrm", SIGVTALRM, Ending::signalled(SIGVTALRM)},
                    EndingCase{"Sigprof", SIGPROF, Ending::signalled(SIGPROF)},
                    EndingCase{"Sigxcpu", SIGXCPU, Ending::signalled(SIGXCPU)},
                    EndingCase{"Sigxfsz", SIGXFSZ, Ending::signalled(SIGXFSZ)},
                    EndingCase{"Sigio", SIGIO, Ending::signalled(SIGIO)},
                    EndingCase{"Sigsys", SIGSYS, Ending::signalled(SIGSYS)},
                    EndingCase{"Sigtrap", SIGTRAP, Ending::signalled(SIGTRAP)},
                    EndingCase{"Sigabrt", SIGABRT, Ending::signalled(SIGABRT)},
                    EndingCase{"Sigbus", SIGBUS, Ending::signalled(SIGBUS)},
                    EndingCase{"Sigfpe", SIGFPE, Ending::signalled(SIGFPE)},
                    EndingCase{"Sigill", SIGILL, Ending::signalled(SIGILL)},
                    EndingCase{"Sigsegv", SIGSEGV, Ending::signalled(SIGSEGV)},
                    EndingCase{"Sigstkflt", SIGSTKFLT, Ending::signalled(SIGSTKFLT)},
                    EndingCase{"Sigpwr", SIGPWR, Ending::signalled(SIGPWR)},
                    EndingCase{"Sigrtmin", SIGRTMIN, Ending::signalled(SIGRTMIN)},
                    EndingCase{"Sigrtmin5", SIGRTMIN + 5, Ending::signalled(SIGRTMIN + 5)},
                    EndingCase{"Sigrtmax", SIGRTMAX, Ending::signalled(SIGRTMAX)}),
    [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// A signal that whoever started the program ignores (nohup, a service
// manager) stays ignored: the program waits on for its key.
TEST(EndToEndSignals, AnIgnoredSignalStaysIgnored) {
  for (const int signal : {SIGHUP, SIGTERM, SIGUSR1}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    PtyOptions options;
    options.ignoredSignal = signal;
    options.folder = dir.path();
    PtySession session(options);
    ASSERT_TRUE(session.readUntil(kMargin + "Database is empty.")) << session.output();
    ASSERT_TRUE(session.waitForModes(readingAKey)) << "the program never changed the modes";
    session.kill(signal);
    EXPECT_EQ(session.waitForExit(milliseconds(300)).kind, Ending::Kind::kRunning);
    session.send("x");
    EXPECT_EQ(session.waitForExit(), Ending::exited(0));
    expectSameModes(session.initialModes(), session.modes());
  }
}

// Without a terminal there is no keyboard: the program must stop at once and
// say why, and must not take keys from standard input instead.
TEST(EndToEndNoTerminal, StopsWithAnError) {
  for (const char* input : {"", "x\n"}) {
    SCOPED_TRACE(testing::Message() << "standard input: \"" << input << "\"");
    TempDir dir;
    writeFileBytes(dir.file("input.txt"), input);
    const DetachedRun run =
        runDetached(dir.file("input.txt"), kPatience, KESTRELBOOK_PROGRAM, dir.path());
    EXPECT_EQ(run.ending, Ending::exited(1));
    EXPECT_LT(run.elapsed.count(), 1000);
    // The message says what to do about it.
    EXPECT_TRUE(run.output.ends_with(
        "Error: no console keyboard to read a key from: start Kestrelbook in a terminal\n"))
        << run.output;
  }
}

}  // namespace
}  // namespace kestrel
