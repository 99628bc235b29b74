// Pastes into the Windows program on Wine's console, as a user makes them:
// Wine's command interpreter runs in a real terminal emulator, tmux (Debian
// package tmux), the program is started at its prompt, and tmux pastes.
// Wine's console marks no paste, and queues a paste's keystrokes all at
// once: a key with more queued behind it is pasted, so a pasted x does not
// leave, a pasted 3 or 4 at the record display neither edits nor deletes,
// and whatever the program leaves unread is thrown away when it ends. A
// command inside the paste must never reach the command interpreter: once
// the program has ended, a command typed at the prompt writes a file, and
// the pasted command's file must be absent by then.
//
// Run by scripts/test-windows, which names the Windows program in
// KESTREL_WINDOWS_PROGRAM and sets up the Wine prefix; without tmux the test
// is skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"
#include "tests/wine_console.h"
#include "tests/wine_program.h"

namespace kestrel {
namespace {

// The command a paste carries, and the file it would make.
const std::string kCommand = "echo PWNED> pwned.txt\r";
const std::string kCommandsFile = "pwned.txt";
const std::string kFarewell = "Enjoy your reading!";

enum class Act {
  kType,   // tmux send-keys arguments: keys by name, or text
  kPaste,  // the bytes, pasted
  kSee,    // wait until the screen shows the text
};
struct Step {
  Act act;
  std::string text;
};

struct WinePasteCase {
  const char* name;
  std::vector<Record> before;  // the record file at the start
  std::vector<Step> steps;     // from the main menu on
  // Where the program ends by itself, the text it ends with; otherwise it
  // still runs after the steps, and a typed x at the menu ends it.
  std::string endsWith;
  std::vector<Record> after;  // the record file at the end
};

const std::vector<Record> kOne = {{"Ann", "Oslo"}};
const std::vector<Record> kTwo = {{"Ann", "Oslo"}, {"Bob", "Rome"}};

const WinePasteCase kCases[] = {
    {"APastedXAtTheMainMenuLeavesNothingToCmd", kOne, {{Act::kPaste, "x\r" + kCommand}}, "", kOne},
    {"APastedFourAtTheRecordDisplayDeletesNothing",
     kTwo,
     {{Act::kType, "2"},
      {Act::kSee, "Enter record number from 1 to 2:"},
      {Act::kType, "1 Enter"},
      {Act::kSee, "4 - delete record number 1"},
      // The pasted x goes back to the menu, where the rest does nothing.
      {Act::kPaste, "4x\r" + kCommand},
      {Act::kSee, "Total number of records: 2."}},
     "",
     kTwo},
    {"APastedThreeAtTheRecordDisplayEditsNothing",
     kOne,
     {{Act::kType, "2"},
      {Act::kSee, "Enter record number from 1 to 1:"},
      {Act::kType, "1 Enter"},
      {Act::kSee, "3 - edit record number 1"},
      {Act::kPaste, "3Main Street\r"},
      {Act::kType, "x"},
      {Act::kSee, "Total number of records: 1."}},
     "",
     kOne},
    // The pasted 2 selects, the pasted number is too large and ends the
    // program with an error: the command behind it is still unread then.
    {"APasteThatEndsTheProgramWithAnErrorLeavesNothingToCmd",
     kOne,
     {{Act::kPaste, "299999999999\r" + kCommand}},
     "Error: ",
     kOne},
};

void PrintTo(const WinePasteCase& row, std::ostream* out) {
  *out << row.name;
}

// True once the pane shows the text after the text `after` (anywhere when
// empty), within Wine's patience.
bool waitForShown(const Tmux& tmux, const std::string& text, const std::string& after = "") {
  const auto deadline = std::chrono::steady_clock::now() + kWinePatience;
  for (;;) {
    const std::string screen = tmux.screen();
    const std::size_t from = after.empty() ? 0 : screen.find(after);
    if (from != std::string::npos && screen.find(text, from) != std::string::npos) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(milliseconds(100));
  }
}

class WinePaste : public testing::TestWithParam<WinePasteCase> {};

TEST_P(WinePaste, NothingPastedReachesCmdDeletesOrEdits) {
  const WinePasteCase& row = GetParam();
  const std::string tmuxProgram = findTmux();
  if (tmuxProgram.empty()) {
    GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
  }
  TempDir dir;
  writeFileBytes(dir.file("Kestrelbook.cfg"), kTwoColumns);
  writeFileBytes(dir.file(kRecordFile), formatRecords(row.before));
  const std::string prompt = windowsPath(dir.path()) + ">";

  Tmux tmux(tmuxProgram, dir.file("tmux.socket"));
  ASSERT_EQ(tmux.run("new-session -d -s kb -x 200 -y 50 -c '" + dir.path() + "' 'exec " +
                     wineProgram() + " cmd'"),
            0);
  ASSERT_TRUE(waitForShown(tmux, prompt)) << tmux.screen();
  tmux.run("send-keys -t kb -l '" + windowsPath(requiredEnvironment("KESTREL_WINDOWS_PROGRAM")) +
           "'");
  tmux.run("send-keys -t kb Enter");
  ASSERT_TRUE(
      waitForShown(tmux, "Total number of records: " + std::to_string(row.before.size()) + "."))
      << tmux.screen();
  std::this_thread::sleep_for(milliseconds(500));  // the key read has begun

  for (const Step& step : row.steps) {
    switch (step.act) {
      case Act::kType:
        tmux.run("send-keys -t kb " + step.text);
        break;
      case Act::kSee:
        ASSERT_TRUE(waitForShown(tmux, step.text)) << "waiting for: " << step.text << "\n"
                                                   << tmux.screen();
        break;
      case Act::kPaste:
        // From a file: the bytes arrive exactly.
        writeFileBytes(dir.file("pasted"), step.text);
        ASSERT_EQ(tmux.run("load-buffer -b p '" + dir.file("pasted") + "'"), 0);
        ASSERT_EQ(tmux.run("paste-buffer -p -r -b p -t kb"), 0);
        break;
    }
    // Time for the program to take what came, before the next step.
    std::this_thread::sleep_for(milliseconds(1500));
  }

  if (row.endsWith.empty()) {
    // The program still runs: a typed x at the menu ends it now.
    ASSERT_EQ(tmux.screen().find(kFarewell), std::string::npos) << tmux.screen();
    tmux.run("send-keys -t kb x");
    ASSERT_TRUE(waitForShown(tmux, kFarewell)) << tmux.screen();
  }
  const std::string end = row.endsWith.empty() ? kFarewell : row.endsWith;
  ASSERT_TRUE(waitForShown(tmux, prompt, end)) << tmux.screen();
  // cmd reads its keys in order: a pasted command left over would run first.
  tmux.run("send-keys -t kb -l 'echo done> done.txt'");
  tmux.run("send-keys -t kb Enter");
  ASSERT_TRUE(Tmux::eventually([&] { return pathExists(dir.file("done.txt")); })) << tmux.screen();
  EXPECT_FALSE(pathExists(dir.file(kCommandsFile))) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("PWNED"), std::string::npos) << tmux.screen();
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(row.after));
}

INSTANTIATE_TEST_SUITE_P(WineTmux, WinePaste, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WinePasteCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrel
