// The Windows program's keys on Wine's console: the special keys, which the
// console gives as key events without a character, are ignored; the
// delete-all question drops the keys typed before it, as a paste types
// them; and a record's escape sequence is shown as text. Keys sent together
// arrive together, as a paste's do, and count as pasted: a key that must
// count as typed is sent once the program has shown the screen that reads it.
//
// Run by scripts/test-windows, which names the Windows programs in
// KESTREL_WINDOWS_PROGRAM, KESTREL_CLEAR_MARKER and KESTREL_CONSOLE_LAUNCHER.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"
#include "tests/wine_console.h"
#include "tests/wine_program.h"

namespace kestrel {
namespace {

// The special keys as a terminal sends them, which Wine's console turns into
// key events without a character: End, Delete, Home, Insert, the arrows,
// PageUp, PageDown and F1 to F12.
const char* const kSpecialKeys[] = {
    "\x1b[4~",  "\x1b[F",   "\x1b[3~",  "\x1b[1~",  "\x1b[H",   "\x1b[2~",  "\x1b[A",   "\x1b[B",
    "\x1b[C",   "\x1b[D",   "\x1b[5~",  "\x1b[6~",  "\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
    "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
};

// Answers the delete-all question with "n", then leaves from the menu.
void answerNoAndLeave(const TempDir& dir, PtySession& program) {
  const std::size_t mark = readFileBytes(dir.file("output.txt")).size();
  program.send("n");
  ASSERT_TRUE(waitForOutput(dir, "Total number of records: 1.", mark))
      << readFileBytes(dir.file("output.txt"));
  std::this_thread::sleep_for(milliseconds(500));  // the key read has begun
  program.send("x");
}

struct KeyScreen {
  const char* name;
  std::string way;    // typed at the menu to reach the screen
  std::string shown;  // the screen's last text
  std::string leave;  // back to the menu and out; empty: "n" at the question, then "x"
};

// Each special key is ignored by every screen: nothing is written before
// the key that leaves clears the screen, and no record is touched.
TEST(WineConsoleKeys, SpecialKeysAreIgnored) {
  const KeyScreen screens[] = {
      {"main menu", "", "Total number of records: 1.", "x"},
      // The first x, pasted, goes back to the menu; the second leaves.
      {"record display", "21\r", "x - back\n", "xx"},
      {"delete-all question", "4", "n - no", ""},
  };
  std::string keys;
  for (const char* key : kSpecialKeys) {
    keys += key;
  }
  for (const KeyScreen& screen : screens) {
    SCOPED_TRACE(screen.name);
    TempDir dir;
    auto program = startAtTheMenu(dir, rawTerminal(dir));
    program->send(screen.way);
    ASSERT_TRUE(waitForOutput(dir, screen.shown)) << readFileBytes(dir.file("output.txt"));
    std::this_thread::sleep_for(milliseconds(500));  // the key read has begun
    const std::size_t mark = readFileBytes(dir.file("output.txt")).size();
    program->send(keys);
    std::this_thread::sleep_for(milliseconds(1000));
    EXPECT_EQ(readFileBytes(dir.file("output.txt")).size(), mark) << "written for a special key";
    if (screen.leave.empty()) {
      answerNoAndLeave(dir, *program);
    } else {
      program->send(screen.leave);
    }
    EXPECT_EQ(program->waitForExit(kWinePatience), Ending::exited(0))
        << readFileBytes(dir.file("output.txt"));
    killLate(*program);
    expectFilesWhole(dir);
    EXPECT_EQ(reportWords(dir)[1], "0") << waitForReport(dir);
  }
}

// Keys typed ahead of the delete-all question, as a paste types them on the
// Windows console, are dropped when it appears: "4 York" deletes nothing.
TEST(WineConsoleKeys, TheDeleteAllQuestionDropsTheKeysTypedBeforeIt) {
  TempDir dir;
  auto program = startAtTheMenu(dir, rawTerminal(dir));
  program->send("4 York Road");
  ASSERT_TRUE(waitForOutput(dir, "n - no")) << readFileBytes(dir.file("output.txt"));
  std::this_thread::sleep_for(milliseconds(1000));
  expectFilesWhole(dir);
  answerNoAndLeave(dir, *program);
  EXPECT_EQ(program->waitForExit(kWinePatience), Ending::exited(0))
      << readFileBytes(dir.file("output.txt"));
  killLate(*program);
  expectFilesWhole(dir);
}

// What Wine's console shows on the terminal, as text: Wine draws its cells
// with sequences of its own, moving the cursor right over blank ones.
std::string shownText(const std::string& drawn) {
  std::string shown;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i] == '\r') {
      continue;
    }
    if (drawn[i] != '\x1b') {
      shown.push_back(drawn[i]);
      continue;
    }
    if (i + 1 < drawn.size() && drawn[i + 1] == ']') {
      i = std::min(drawn.find('\x07', i), drawn.size());  // a title, up to its BEL
      continue;
    }
    std::size_t end = i + 2;
    while (end < drawn.size() && !(drawn[end] >= 0x40 && drawn[end] <= 0x7E)) {
      ++end;
    }
    if (end < drawn.size() && drawn[end] == 'C' && drawn[i + 1] == '[') {
      const std::string count = drawn.substr(i + 2, end - i - 2);
      shown.append(count.empty() ? 1 : std::stoul(count), ' ');
    }
    i = end;
  }
  return shown;
}

// True once Wine's console shows the text.
bool waitForShown(PtySession& program, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kWinePatience;
  while (shownText(program.output()).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    program.readUntil("\x01", milliseconds(50));  // collects what comes meanwhile
  }
  return true;
}

// A record holding a cursor move and a cursor position query, shown on
// Wine's console: the console shows the sequence as text, so it neither
// moves the cursor nor answers with keys that would delete the record.
TEST(WineConsoleKeys, ARecordsControlSequenceIsShownAsText) {
  TempDir dir;
  const std::string records = formatRecords({{"An\x1b[40;1H\x1b[6nn", "Oslo"}});
  writeFileBytes(dir.file("Kestrelbook.cfg"), kTwoColumns);
  writeFileBytes(dir.file(kRecordFile), records);
  PtyOptions options = rawTerminal(dir);
  options.stdoutPath.clear();  // the program writes to Wine's console
  PtySession program(options);
  ASSERT_TRUE(waitForShown(program, "records: 1.")) << shownText(program.output());
  program.send("2");
  ASSERT_TRUE(waitForShown(program, "record number from 1 to 1")) << shownText(program.output());
  program.send("1\r");
  ASSERT_TRUE(waitForShown(program, "An^[[40;1H^[[6nn")) << shownText(program.output());
  std::this_thread::sleep_for(milliseconds(1000));
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), records);
  program.send("xx");
  EXPECT_EQ(program.waitForExit(kWinePatience), Ending::exited(0)) << program.output();
  killLate(program);
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), records);
}

}  // namespace
}  // namespace kestrel
