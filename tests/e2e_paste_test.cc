// Pastes into the program as a terminal makes them: tmux (Debian package
// tmux) sends a paste buffer between the paste marks, byte for byte. The
// program runs as a job of an interactive bash, as a user starts it, so that
// anything it leaves unread, or anything typed after it ended early, reaches
// the shell: the shell's history file, written at every prompt, must hold
// nothing but the program's command line and the line typed at the end. tmux
// runs on a socket of its own in the test's folder; without tmux the test is
// skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"
#include "testing/tmux_session.h"

namespace kestrel {
namespace {

const std::string kRecordFile = "dBase/Kestrelbook.txt";
const std::string kConfig = "[columns]\r\nname\r\ncity\r\nyear\r\n";
const std::string kCommand = std::string("LC_ALL=C.UTF-8 ") + KESTRELBOOK_PROGRAM;
// Typed at the shell once the program has ended: the history's last line.
const std::string kRowOver = ": the row is over";
// A pause after a paste before the next typed key: a key read together with
// the paste's end counts as pasted. Also after the start, for the program to
// ask the terminal to mark pastes before the first one comes.
constexpr milliseconds kSettle{500};

enum class Act {
  kType,           // tmux send-keys arguments: keys by name, or text
  kPaste,          // the bytes, pasted
  kSee,            // wait until the screen shows the text
  kCtrlCAndPaste,  // Ctrl+C and a paste of the bytes in one go
  kPause,          // a pause longer than the burst behind a paste
};
struct Step {
  Act act;
  std::string text;
};

struct PasteCase {
  const char* name;
  std::vector<Record> before;  // the record file at the start; none when empty
  std::vector<Step> steps;     // from the main menu until the program has ended
  std::vector<Record> after;   // the record file at the end
};

// A field's prompt while nothing is typed at it (the pane's rows lose their
// trailing spaces).
const std::string kName = kMargin + "name\n";
const std::string kCity = kMargin + "city\n";
const std::vector<Record> kOne = {{"Ann", "Oslo", "1900"}};
const std::vector<Record> kTwo = {{"Ann", "Oslo", "1900"}, {"Bob", "Rome", "1950"}};

const PasteCase kCases[] = {
    {"LinesPastedAtTheMainMenuDoNothing",
     kOne,
     {{Act::kPaste, "Max Mustermann\nBerlin\necho this line ran in the shell\n"},
      {Act::kSee, "Total number of records: 1."},  // had the x left, the screen would be cleared
      {Act::kType, "x"}},
     kOne},
    {"PastedLinesFillTheFieldsOfANewRecord",
     {},
     {{Act::kType, "1"},
      {Act::kSee, kName},
      {Act::kPaste, "Wuthering Heights\r\nEmily Bronte\r\n1847\r\n"},
      {Act::kSee, "Total number of records: 1."},
      {Act::kType, "x"}},
     {{"Wuthering Heights", "Emily Bronte", "1847"}}},
    {"APastedControlByteIsTextAndEndsNothing",
     {},
     {{Act::kType, "1"},
      {Act::kSee, kName},
      {Act::kType, "Typed Enter"},
      {Act::kSee, kCity},
      {Act::kPaste, "copied\003text\necho this ran in the shell\n"},
      {Act::kSee, "Total number of records: 1."},
      {Act::kType, "2"},
      {Act::kSee, "Enter record number from 1 to 1:"},
      {Act::kType, "1 Enter"},
      {Act::kSee, kMargin + "city copied^Ctext"},
      {Act::kType, "x"},
      {Act::kSee, "Total number of records: 1."},
      {Act::kType, "x"}},
     {{"Typed", "copied\003text", "echo this ran in the shell"}}},
    {"AnEndMarkInsideAPasteMakesNothingAfterItTyped",
     kTwo,
     {{Act::kType, "2"},
      {Act::kSee, "Enter record number from 1 to 2:"},
      {Act::kType, "1 Enter"},
      {Act::kSee, "4 - delete record number 1"},
      {Act::kPaste, "\033[201~4"},
      {Act::kType, "x"},
      {Act::kSee, "Total number of records: 2."},
      // A pasted 4 may ask whether to delete everything; a pasted y never answers.
      {Act::kPaste, "hello\033[201~4y"},
      {Act::kSee, "Are you sure you want to delete the entire database?"},
      {Act::kType, "n"},
      {Act::kSee, "Total number of records: 2."},
      {Act::kType, "x"}},
     kTwo},
    // A paste that carries its own end mark and then more filler than one
    // read of the terminal takes: the burst is judged by time, so what
    // follows is pasted however far behind the mark it comes. A "2" typed
    // after it is read after the whole paste, and shows when it has been.
    {"AnEndMarkAndFillerBeyondAReadLeaveNothingToTheShell",
     kOne,
     {{Act::kPaste, "\033[201~" + std::string(5000, ' ') + "x\ntouch ran-in-the-shell\n"},
      {Act::kType, "2"},
      {Act::kSee, "Enter record number from 1 to 1:"},
      {Act::kType, "Enter"},
      {Act::kSee, "Total number of records: 1."},
      {Act::kPause, ""},
      {Act::kType, "x"}},
     kOne},
    {"AnEndMarkAndFillerBeyondAReadDeleteNoRecord",
     kTwo,
     {{Act::kType, "2"},
      {Act::kSee, "Enter record number from 1 to 2:"},
      {Act::kType, "1 Enter"},
      {Act::kSee, "4 - delete record number 1"},
      {Act::kPaste, "\033[201~" + std::string(5000, ' ') + "4y"},
      {Act::kType, "2"},
      {Act::kSee, "Enter record number from 1 to 2:"},
      {Act::kType, "Enter"},
      {Act::kSee, "Total number of records: 2."},
      {Act::kPause, ""},
      {Act::kType, "x"}},
     kTwo},
    {"AnEndMarkAndFillerBeyondAReadAnswerNoQuestion",
     kTwo,
     {{Act::kPaste, "\033[201~" + std::string(9000, ' ') + "4y"},
      {Act::kSee, "Are you sure you want to delete the entire database?"},
      {Act::kPause, ""},
      {Act::kType, "n"},
      {Act::kSee, "Total number of records: 2."},
      {Act::kType, "x"}},
     kTwo},
    {"APastedThreeAtTheRecordDisplayEditsNothing",
     kOne,
     {{Act::kType, "2"},
      {Act::kSee, "Enter record number from 1 to 1:"},
      {Act::kType, "1 Enter"},
      {Act::kSee, "3 - edit record number 1"},
      {Act::kPaste, "3Main Street\n"},
      {Act::kType, "x"},
      {Act::kSee, "Total number of records: 1."},
      {Act::kType, "x"}},
     kOne},
    {"CtrlCTypedAtAFieldEndsTheProgram",
     kOne,
     {{Act::kType, "1"},
      {Act::kSee, kName},
      {Act::kType, "Bob Enter"},
      {Act::kSee, kCity},
      {Act::kType, "C-c"}},
     kOne},
    {"APasteBehindCtrlCNeverReachesTheShell",
     kOne,
     {{Act::kType, "1"}, {Act::kSee, kName}, {Act::kCtrlCAndPaste, "echo this ran in the shell\n"}},
     kOne},
};

// Names the row in a failure message.
void PrintTo(const PasteCase& row, std::ostream* out) {
  *out << row.name;
}

class PasteInTmux : public testing::TestWithParam<PasteCase> {};

TEST_P(PasteInTmux, TheProgramTakesItAndTheShellNothing) {
  const PasteCase& row = GetParam();
  const std::string tmuxProgram = findTmux();
  if (tmuxProgram.empty()) {
    GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
  }
  TempDir dir;
  writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
  if (!row.before.empty()) {
    writeFileBytes(dir.file(kRecordFile), formatRecords(row.before));
  }
  const std::string history = dir.file("history");
  const std::string pasted = dir.file("pasted");
  const auto historyHolds = [&](const std::string& line) {
    return Tmux::eventually(
        [&] { return readFileBytes(history).find(line + "\n") != std::string::npos; });
  };

  Tmux tmux(tmuxProgram, dir.file("tmux.socket"));
  ASSERT_EQ(tmux.run("new-session -d -s kb -x 100 -y 50 -c '" + dir.path() + "' -e 'HISTFILE=" +
                     history + "' -e 'PROMPT_COMMAND=history -a' 'bash --norc --noprofile -i'"),
            0);
  // bash's own prompt, "bash-5.2$ ": without a startup file it keeps no other.
  ASSERT_TRUE(tmux.waitFor("bash-")) << tmux.screen();
  tmux.run("send-keys -t kb -l '" + kCommand + "'");
  tmux.run("send-keys -t kb Enter");
  ASSERT_TRUE(tmux.waitFor(
      row.before.empty() ? "Database is empty."
                         : "Total number of records: " + std::to_string(row.before.size()) + "."))
      << tmux.screen();
  std::this_thread::sleep_for(kSettle);

  for (const Step& step : row.steps) {
    switch (step.act) {
      case Act::kType:
        tmux.run("send-keys -t kb " + step.text);
        break;
      case Act::kPause:
        std::this_thread::sleep_for(kSettle);
        break;
      case Act::kSee:
        ASSERT_TRUE(tmux.waitFor(step.text)) << "waiting for: " << step.text << "\n"
                                             << tmux.screen();
        break;
      case Act::kPaste:
      case Act::kCtrlCAndPaste:
        // From a file: the bytes arrive exactly, control bytes and all.
        writeFileBytes(pasted, step.text);
        ASSERT_EQ(tmux.run("load-buffer -b p '" + pasted + "'"), 0);
        ASSERT_EQ(tmux.run(std::string(step.act == Act::kPaste ? "" : "send-keys -t kb C-c ';' ") +
                           "paste-buffer -p -r -b p -t kb"),
                  0);
        std::this_thread::sleep_for(kSettle);
        break;
    }
  }

  // Back at the prompt, the shell has written the program's command line.
  ASSERT_TRUE(historyHolds(kCommand)) << tmux.screen() << "\n" << readFileBytes(history);
  tmux.run("send-keys -t kb -l '" + kRowOver + "'");
  tmux.run("send-keys -t kb Enter");
  ASSERT_TRUE(historyHolds(kRowOver)) << tmux.screen() << "\n" << readFileBytes(history);
  EXPECT_EQ(readFileBytes(history), kCommand + "\n" + kRowOver + "\n") << tmux.screen();
  EXPECT_EQ(tmux.screen().find("ran in the shell"), std::string::npos) << tmux.screen();
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(row.after));
  EXPECT_FALSE(pathExists(dir.file("ran-in-the-shell")));
}

INSTANTIATE_TEST_SUITE_P(EndToEndPaste, PasteInTmux, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PasteCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrel
