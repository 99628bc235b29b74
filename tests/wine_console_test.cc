// The Windows program under Wine with every line typed on the console itself,
// in the console code pages that users set with "chcp": the record file and
// the configuration must hold the bytes of the code page for what was typed,
// the same bytes that the POSIX program keeps when those bytes are typed.
// Wine's console decodes what the terminal sends as UTF-8 and hands the
// program UTF-16, as the Windows console does. Then Ctrl+C at a line prompt
// and at a menu, typed on a raw terminal (Wine's console gets it as a key)
// and on a cooked one (Wine gets SIGINT and raises the console's Ctrl+C
// event), and Ctrl+C sent by another process.
//
// Run by scripts/test-windows, which names the Windows programs in
// KESTREL_WINDOWS_PROGRAM, KESTREL_CLEAR_MARKER and KESTREL_CONSOLE_LAUNCHER.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"
#include "tests/wine_console.h"
#include "tests/wine_program.h"

namespace kestrel {
namespace {

const std::string kOneColumn = "[columns]\r\nname\r\n";

// Typed text: as the terminal sends it (UTF-8) and as the code page's bytes.
struct Typed {
  std::string utf8;
  std::string bytes;
};

struct CodePageSession {
  const char* name;
  unsigned codePage;
  Typed typed;            // keys and lines, in one burst
  std::string wholeWord;  // the new record's field as the code page's bytes
  // Whole characters are folded by Windows' letter case and never asked
  // about: code pages of several bytes a character.
  bool knowsCase = false;
};

// A new record "Äpfel" compared with the record "x" and a search for "äp":
// in a code page of one byte a character, each byte above 128 is asked about
// (a reply is one byte), as the POSIX program in the C locale does for those
// bytes; in UTF-8 and in a double-byte code page nothing is asked, and the
// search in the other letter case finds the new record. Each session is
// typed in one burst.
const CodePageSession kCodePages[] = {
    {"Utf8",
     65001,
     {"1\xC3\x84pfel\r3\xC3\xA4p\rxx", "1\xC3\x84pfel\r3\xC3\xA4p\rxx"},
     "\xC3\x84pfel",
     true},
    {"Cp850",
     850,
     {"1\xC3\x84pfel\r\xC3\xA4\r3\xC3\xA4p\r\xC3\xA4\rxx", "1\x8Epfel\r\x84\r3\x84p\r\x84\rxx"},
     "\x8Epfel"},
    {"Cp1252",
     1252,
     {"1\xC3\x84pfel\r\xC3\xA4\r3\xC3\xA4p\r\xC3\xA4\rxx", "1\xC4pfel\r\xE4\r3\xE4p\r\xE4\rxx"},
     "\xC4pfel"},
    // Double-byte characters, the second byte of one ASCII ("{" here): "日本Ａ"
    // found by a full-width "ａ".
    {"Cp932",
     932,
     {"1\xE6\x97\xA5\xE6\x9C\xAC\xEF\xBC\xA1\r3\xEF\xBD\x81\rxx",
      "1\x93\xFA\x96\x7B\x82\x60\r3\x82\x81\rxx"},
     "\x93\xFA\x96\x7B\x82\x60",
     true},
};

// The launcher started by wine itself, sending Ctrl+C to the console's
// processes when "trigger" exists if sendEvent: a command interpreter in
// between would take Ctrl+C too, and Wine ends the whole console with it.
PtyOptions launchedByWine(const TempDir& dir, bool sendEvent) {
  PtyOptions options;
  options.prefix = {wineProgram(), requiredEnvironment("KESTREL_CONSOLE_LAUNCHER"), "report.txt",
                    sendEvent ? "trigger" : "-"};
  options.program = windowsPath(requiredEnvironment("KESTREL_WINDOWS_PROGRAM"));
  options.stdoutPath = dir.file("output.txt");
  options.folder = dir.path();
  return options;
}

struct Files {
  std::string config;
  std::string records;
};

Files runTyped(const TempDir& dir, const PtyOptions& options, const std::string& typed,
               bool onWine) {
  writeFileBytes(dir.file("Kestrelbook.cfg"), kOneColumn);
  writeFileBytes(dir.file(kRecordFile), formatRecords({{"x"}}));
  PtySession program(options);
  if (onWine && !waitForOutput(dir, "Total number of records: 1.")) {
    ADD_FAILURE() << "no menu: " << readFileBytes(dir.file("output.txt"));
  }
  program.send(typed);
  EXPECT_EQ(program.waitForExit(onWine ? kWinePatience : kPatience), Ending::exited(0))
      << (onWine ? readFileBytes(dir.file("output.txt")) : program.output());
  killLate(program);
  return {readFileBytes(dir.file("Kestrelbook.cfg")), readFileBytes(dir.file(kRecordFile))};
}

void PrintTo(const CodePageSession& session, std::ostream* out) {
  *out << session.name;
}

class WineConsoleCodePages : public testing::TestWithParam<CodePageSession> {};

TEST_P(WineConsoleCodePages, TypedTextIsKeptAsTheCodePagesBytes) {
  const CodePageSession& session = GetParam();
  TempDir dir;
  PtyOptions windows = windowsProgram(dir, session.codePage);
  windows.raw = true;
  const Files got = runTyped(dir, windows, session.typed.utf8, true);
  EXPECT_EQ(got.records, formatRecords({{"x"}, {session.wholeWord}}));
  EXPECT_TRUE(waitForReport(dir).starts_with("exit 0 ")) << readFileBytes(dir.file("report.txt"));
  const std::string output = readFileBytes(dir.file("output.txt"));
  if (session.knowsCase) {
    EXPECT_EQ(output.find("was not yet used"), std::string::npos) << output;
    EXPECT_NE(output.find("Records that match your keyword: 1.2."), std::string::npos) << output;
    EXPECT_EQ(got.config, kOneColumn) << "a pair learned";
    return;
  }
  // A byte a character: the same dialogues as the POSIX program's in the C locale.
  PtyOptions posix;
  posix.raw = true;
  posix.folder = dir.path();
  posix.prefix = {"/usr/bin/env", "LC_ALL=C"};
  const Files expected = runTyped(dir, posix, session.typed.bytes, false);
  EXPECT_EQ(got.records, expected.records);
  EXPECT_EQ(got.config, expected.config);
  EXPECT_NE(got.config, kOneColumn) << "nothing learned";
}

INSTANTIATE_TEST_SUITE_P(CodePages, WineConsoleCodePages, testing::ValuesIn(kCodePages),
                         [](const testing::TestParamInfo<CodePageSession>& info) {
                           return std::string(info.param.name);
                         });

// Begins a new record and types its first field, so that the second is being
// read; false when the program never asked for it.
bool startANewRecord(const TempDir& dir, PtySession& program) {
  program.send("1Bo\r");
  if (!waitForOutput(dir, "city")) {
    ADD_FAILURE() << readFileBytes(dir.file("output.txt"));
    return false;
  }
  std::this_thread::sleep_for(milliseconds(500));  // the line read has begun
  return true;
}

// Ctrl+C while a field is typed: Wine's console cuts the read short without
// a control event, and the program reads the line on, as on Windows when
// Ctrl+C is switched off for it; without an event nothing may end or save.
TEST(WineConsoleCtrlC, AtALinePromptNothingEndsWithoutTheEvent) {
  TempDir dir;
  auto program = startAtTheMenu(dir, rawTerminal(dir));
  program->send("1Bo\r");
  ASSERT_TRUE(waitForOutput(dir, "city")) << readFileBytes(dir.file("output.txt"));
  program->send("Ni\x03");
  std::this_thread::sleep_for(milliseconds(3000));
  EXPECT_EQ(program->waitForExit(milliseconds(0)).kind, Ending::Kind::kRunning);
  expectFilesWhole(dir);
  program->send("ce\rx");
  EXPECT_EQ(program->waitForExit(kWinePatience), Ending::exited(0))
      << readFileBytes(dir.file("output.txt"));
  killLate(*program);
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords({{"Ann", "Oslo"}, {"Bo", "Nice"}}));
  const std::vector<std::string> report = reportWords(dir);
  EXPECT_EQ(report[3], report[4]) << "console input mode: " << waitForReport(dir);
}

// At a menu Ctrl+C is a key that no screen takes: the menu waits on.
TEST(WineConsoleCtrlC, AtAMenuIsAKeyTheMenuIgnores) {
  TempDir dir;
  auto program = startAtTheMenu(dir, rawTerminal(dir));
  program->send("\x03");
  std::this_thread::sleep_for(milliseconds(1000));
  EXPECT_EQ(program->waitForExit(milliseconds(0)).kind, Ending::Kind::kRunning);
  program->send("x");
  EXPECT_EQ(program->waitForExit(kWinePatience), Ending::exited(0))
      << readFileBytes(dir.file("output.txt"));
  killLate(*program);
  const std::vector<std::string> report = reportWords(dir);
  EXPECT_EQ(report[1], "0") << waitForReport(dir);
  EXPECT_EQ(report[3], report[4]) << "console input mode: " << waitForReport(dir);
  EXPECT_NE(readFileBytes(dir.file("output.txt")).find("Enjoy"), std::string::npos);
  expectFilesWhole(dir);
}

// The program ended as the console's Ctrl+C ends a program: not through the
// error report (exit status 1), the console input mode put back, both files
// whole, neither an error nor the farewell shown.
void expectEndedAsCtrlCEnds(const TempDir& dir, const std::vector<std::string>& report) {
  EXPECT_NE(report[1], "1") << waitForReport(dir);
  EXPECT_EQ(report[3], report[4]) << "console input mode: " << waitForReport(dir);
  expectFilesWhole(dir);
  const std::string output = readFileBytes(dir.file("output.txt"));
  EXPECT_EQ(output.find("Error"), std::string::npos) << output;
  EXPECT_EQ(output.find("Enjoy"), std::string::npos) << output;
  std::printf("the launcher's report: %s", waitForReport(dir).c_str());
}

// On a user's terminal, cooked, Ctrl+C is the interrupt key: the terminal
// sends wine's processes SIGINT, which Wine passes on as the console's Ctrl+C
// event, at a line prompt and (unlike the Windows console, where a key read
// takes Ctrl+C as a key) at a menu too. The program ends as the console's
// Ctrl+C ends a program: the console input mode and both files as found.
TEST(WineConsoleCtrlC, OnAUsersTerminalEndsTheProgram) {
  for (const bool atALinePrompt : {false, true}) {
    SCOPED_TRACE(atALinePrompt ? "at a line prompt" : "at a menu");
    TempDir dir;
    auto program = startAtTheMenu(dir, launchedByWine(dir, false));
    if (atALinePrompt) {
      ASSERT_TRUE(startANewRecord(dir, *program));
    }
    program->send("Ni\x03");
    const std::vector<std::string> report = reportWords(dir);
    EXPECT_NE(program->waitForExit(kWinePatience).kind, Ending::Kind::kRunning);
    killLate(*program);
    expectEndedAsCtrlCEnds(dir, report);
  }
}

// Ctrl+C sent by another process ends the program as the console's Ctrl+C
// does, at a menu and while a field is typed: the console input mode put back,
// both files whole, no error report. Wine 8 sends Ctrl+C to all the console's
// processes; it refuses Ctrl+Break, and has no closed window or logoff to send.
TEST(WineConsoleEvents, CtrlCFromAnotherProcessEndsWithModeAndFilesAsFound) {
  for (const bool atALinePrompt : {false, true}) {
    SCOPED_TRACE(atALinePrompt ? "at a line prompt" : "at a menu");
    TempDir dir;
    auto program = startAtTheMenu(dir, launchedByWine(dir, true));
    if (atALinePrompt) {
      ASSERT_TRUE(startANewRecord(dir, *program));
    }
    writeFileBytes(dir.file("trigger"), "");
    const std::vector<std::string> report = reportWords(dir);
    program->waitForExit(kWinePatience);
    killLate(*program);
    ASSERT_EQ(report[6], "sent") << waitForReport(dir);
    expectEndedAsCtrlCEnds(dir, report);
  }
}

}  // namespace
}  // namespace kestrel
