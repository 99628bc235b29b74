// The line editor's picture of the screen against a real terminal emulator,
// tmux (Debian package tmux): what the pane shows of the first field's line,
// row by row, where the cursor is, and what the record file holds once the
// record is saved. Wide characters that do not fit a row's last column, marks
// of no width, a window resized while a line is edited or while the program is
// stopped, and high bytes in the C locale. The program runs as a job of an
// interactive bash, so that Ctrl+Z stops it and fg brings it back. tmux runs
// on a socket of its own in the test's folder; without tmux the test is
// skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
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
// The first field's prompt in the default configuration, which has six fields.
const std::string kPrompt = kMargin + "datum 1";
constexpr int kFields = 6;

// The first row the program drew since the shell last showed its prompt
// ("bash-5.2$ ", the only one bash keeps without a startup file): the top
// before a stop, the row after fg's once it is back.
std::size_t sinceTheShell(const std::vector<std::string>& rows) {
  std::size_t first = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    first = rows[i].starts_with("bash-") ? i + 1 : first;
  }
  return first;
}

// The field's prompt row and every row below it up to the last one written
// on, or nothing when no prompt shows; *promptRow is its row in the pane.
std::vector<std::string> lineRows(std::vector<std::string> rows, int* promptRow) {
  while (!rows.empty() && rows.back().empty()) {
    rows.pop_back();
  }
  for (std::size_t i = sinceTheShell(rows); i < rows.size(); ++i) {
    if (rows[i] == kPrompt || rows[i].starts_with(kPrompt + " ")) {
      *promptRow = static_cast<int>(i);
      return {rows.begin() + *promptRow, rows.end()};
    }
  }
  *promptRow = -1;
  return {};
}

std::string times(int count, const std::string& text) {
  std::string repeated;
  for (int i = 0; i < count; ++i) {
    repeated += text;
  }
  return repeated;
}

enum class Act {
  kKeys,    // tmux send-keys arguments: keys by name
  kText,    // the text, typed as it is
  kByte,    // one byte, in hexadecimal
  kSee,     // wait until the rows since the shell's prompt show the text
  kResize,  // the window's new width
  kStop,    // Ctrl+Z, and wait for the shell's prompt
};
struct Step {
  Act act;
  std::string text;
};

struct ScreenCase {
  const char* name;
  const char* locale;
  int width;
  std::vector<Step> steps;          // at the first field's prompt
  std::vector<std::string> screen;  // the prompt's row and the rows below it
  std::pair<int, int> cursor;       // the column, and the row from the prompt's
  std::string stored;               // the first field in the record file
};

const std::string kTuesday = "Notes: the meeting about the school fete is on Tuesday, ";
const std::string kHundred =
    "Row of a hundred characters: 0123456789 abcdefghijklmnopqrstuvwxyz "
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ - end.";
const std::string kHundredAndFifty =
    kHundred + " and fifty more: 0123456789 abcdefghij 0123456789!";
const std::string kBeforeTheStop = "The line typed before the stop: sixty characters, give or take";
const std::string kAcute = "e\xcc\x81";  // e and U+0301, the pane keeps them apart
const std::string kSun = "\xe6\x97\xa5";
const std::string kBook = "\xe6\x9c\xac";

const ScreenCase kCases[] = {
    {"AWordAfterAFullRowStartsTheNextRow",
     "C.UTF-8",
     80,
     {{Act::kText, kTuesday + "été"}},
     {kPrompt + " " + kTuesday.substr(0, 55), "été"},
     {3, 1},
     kTuesday + "été"},
    {"ACharacterPutInAtTheStartPushesTheRowOn",
     "C.UTF-8",
     80,
     {{Act::kText, kTuesday + "été"}, {Act::kKeys, "Home"}, {Act::kText, "É"}},
     {kPrompt + " É" + kTuesday.substr(0, 55), " été"},
     {25, 0},
     "É" + kTuesday + "été"},
    {"AWideCharacterNeverSplitsAcrossTheLastColumn",
     "C.UTF-8",
     41,
     {{Act::kText, "A" + times(30, kSun)}, {Act::kKeys, "Left BSpace"}},
     {kPrompt + " A" + times(8, kSun), times(20, kSun), kSun},
     {0, 2},
     "A" + times(29, kSun)},
    {"NarrowAndWideRowsHoldNoCopyOfTheLine",
     "C.UTF-8",
     41,
     {{Act::kText, "a" + times(28, kSun) + "b" + times(40, kBook)}},
     // b is narrow: it takes the cell that no wide character fits in.
     {kPrompt + " a" + times(8, kSun), times(20, kSun) + "b", times(20, kBook), times(20, kBook)},
     {40, 3},
     "a" + times(28, kSun) + "b" + times(40, kBook)},
    {"ANarrowerWindowWrapsTheLineAgain",
     "C.UTF-8",
     80,
     {{Act::kText, kHundred},
      {Act::kSee, "end."},
      {Act::kResize, "50"},
      {Act::kKeys, "Left Left Left"},
      {Act::kText, "X"}},
     {kPrompt + " " + kHundred.substr(0, 26), kHundred.substr(26, 50),
      kHundred.substr(76, 21) + "X" + kHundred.substr(97)},
     {22, 2},
     kHundred.substr(0, 97) + "X" + kHundred.substr(97)},
    {"ANarrowerWindowSplitsEveryRowOfALongerLine",
     "C.UTF-8",
     80,
     {{Act::kText, kHundredAndFifty},
      {Act::kSee, "abcdefghij"},
      {Act::kResize, "50"},
      {Act::kKeys, "Left Left Left"},
      {Act::kText, "X"}},
     {kPrompt + " " + kHundredAndFifty.substr(0, 26), kHundredAndFifty.substr(26, 50),
      kHundredAndFifty.substr(76, 50),
      kHundredAndFifty.substr(126, 21) + "X" + kHundredAndFifty.substr(147)},
     {22, 3},
     kHundredAndFifty.substr(0, 147) + "X" + kHundredAndFifty.substr(147)},
    {"AWiderWindowWrapsTheLineAgain",
     "C.UTF-8",
     40,
     {{Act::kText, kHundred},
      {Act::kSee, "end."},
      {Act::kResize, "80"},
      {Act::kKeys, "Left Left Left"},
      {Act::kText, "X"}},
     {kPrompt + " " + kHundred.substr(0, 56), kHundred.substr(56, 41) + "X" + kHundred.substr(97)},
     {42, 1},
     kHundred.substr(0, 97) + "X" + kHundred.substr(97)},
    {"AWindowResizedWhileStoppedIsMeasuredAfterFg",
     "C.UTF-8",
     80,
     {{Act::kText, kBeforeTheStop},
      {Act::kSee, "sixty"},
      {Act::kStop, ""},
      {Act::kResize, "40"},
      {Act::kKeys, "fg Enter"},
      {Act::kSee, kPrompt},
      {Act::kText, "Z"},
      {Act::kKeys, "Home"}},  // a move over rows: only right at the new width
     {kPrompt + " " + kBeforeTheStop.substr(0, 16), kBeforeTheStop.substr(16, 40),
      kBeforeTheStop.substr(56) + "Z"},
     {24, 0},
     kBeforeTheStop + "Z"},
    {"AMarkGoesWithItsCharacter",
     "C.UTF-8",
     80,
     {{Act::kText, "x" + kAcute},
      {Act::kKeys, "BSpace"},
      {Act::kText, "a" + kAcute + "b"},
      {Act::kKeys, "Left Left"},
      {Act::kText, "|"}},
     {kPrompt + " xa|" + kAcute + "b"},
     {27, 0},
     "xa|" + kAcute + "b"},
    {"TheCLocaleTakesAUtf8CharacterWhole",
     "C",
     80,
     {{Act::kText, "Müller"},
      {Act::kKeys, "BSpace BSpace BSpace BSpace BSpace"},
      {Act::kText, "ue"}},
     {kPrompt + " Mue"},
     {27, 0},
     "Mue"},
    {"TheCLocaleInsertsAfterAUtf8CharacterAndShowsALoneHighByte",
     "C",
     80,
     {{Act::kText, "Müller"},
      {Act::kKeys, "Home Right Right"},
      {Act::kText, "X"},
      {Act::kKeys, "End"},
      {Act::kByte, "9b"}},
     {kPrompt + " MüXllerM-^["},
     {35, 0},
     "MüXller\x9b"},
    // A lead byte that no continuation follows is drawn in caret form, as
    // wide as counted, so moves and inserts land where they are shown.
    {"ALoneLeadByteShowsInCaretFormInUtf8",
     "C.UTF-8",
     80,
     {{Act::kText, "ab"},
      {Act::kByte, "e9"},
      {Act::kText, "cd"},
      {Act::kKeys, "Left Left Left"},
      {Act::kText, "Z"}},
     {kPrompt + " abZM-icd"},
     {27, 0},
     "abZ\xe9"
     "cd"},
    {"ALoneLeadByteShowsInCaretFormInTheCLocale",
     "C",
     80,
     {{Act::kText, "ab"},
      {Act::kByte, "e9"},
      {Act::kText, "cd"},
      {Act::kKeys, "Left Left Left"},
      {Act::kText, "Z"}},
     {kPrompt + " abZM-icd"},
     {27, 0},
     "abZ\xe9"
     "cd"},
};

// Names the row in a failure message.
void PrintTo(const ScreenCase& row, std::ostream* out) {
  *out << row.name;
}

class LineInTmux : public testing::TestWithParam<ScreenCase> {};

TEST_P(LineInTmux, ShowsTheLineWhereTheTerminalPutsItAndStoresIt) {
  const ScreenCase& row = GetParam();
  const std::string tmuxProgram = findTmux();
  if (tmuxProgram.empty()) {
    GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
  }
  TempDir dir;
  Tmux tmux(tmuxProgram, dir.file("tmux.socket"));
  const auto shown = [&] { return tmux.output("capture-pane -p -t kb"); };
  const auto see = [&](const std::string& text) {
    return Tmux::eventually([&] {
      const std::vector<std::string> rows = tmux.rows();
      return std::any_of(
          rows.begin() + static_cast<std::ptrdiff_t>(sinceTheShell(rows)), rows.end(),
          [&](const std::string& row) { return row.find(text) != std::string::npos; });
    });
  };

  ASSERT_EQ(tmux.run("new-session -d -s kb -x " + std::to_string(row.width) + " -y 30 -c '" +
                     dir.path() + "' 'bash --norc --noprofile -i'"),
            0);
  ASSERT_TRUE(Tmux::eventually([&] { return shown().find("bash-") != std::string::npos; }))
      << shown();
  tmux.run("send-keys -t kb -l 'LC_ALL=" + std::string(row.locale) + " " + KESTRELBOOK_PROGRAM +
           "'");
  tmux.run("send-keys -t kb Enter");
  ASSERT_TRUE(see("Database is empty.")) << shown();
  tmux.run("send-keys -t kb 1");
  ASSERT_TRUE(see(kPrompt)) << shown();

  for (const Step& step : row.steps) {
    switch (step.act) {
      case Act::kKeys:
        tmux.run("send-keys -t kb " + step.text);
        break;
      case Act::kText:
        tmux.run("send-keys -t kb -l '" + step.text + "'");
        break;
      case Act::kByte:
        tmux.run("send-keys -t kb -H " + step.text);
        break;
      case Act::kSee:
        ASSERT_TRUE(see(step.text)) << "waiting for: " << step.text << "\n" << shown();
        break;
      case Act::kStop:
        tmux.run("send-keys -t kb C-z");
        ASSERT_TRUE(Tmux::eventually([&] {
          int promptRow;
          return lineRows(tmux.rows(), &promptRow).empty();  // the shell's prompt is below it
        })) << shown();
        break;
      case Act::kResize:
        ASSERT_EQ(tmux.run("resize-window -t kb -x " + step.text), 0);
        break;
    }
  }

  // The screen settles once the program has taken every key.
  int promptRow = -1;
  const auto expectedCursor = [&] {
    return std::pair(row.cursor.first, promptRow + row.cursor.second);
  };
  Tmux::eventually([&] {
    return lineRows(tmux.rows(), &promptRow) == row.screen && tmux.cursor() == expectedCursor();
  });
  EXPECT_EQ(lineRows(tmux.rows(), &promptRow), row.screen) << shown();
  EXPECT_EQ(tmux.cursor(), expectedCursor()) << "the prompt is on row " << promptRow;

  // Enter ends the field, and the other five are left empty.
  tmux.run("send-keys -t kb" + times(kFields, " Enter"));
  ASSERT_TRUE(see("Total number of records:")) << shown();
  Record expected(kFields);
  expected[0] = row.stored;
  const std::string file = dir.file(kRecordFile);
  Tmux::eventually([&] { return readFileBytes(file) == formatRecords({expected}); });
  EXPECT_EQ(readFileBytes(file), formatRecords({expected}));
}

INSTANTIATE_TEST_SUITE_P(EndToEndEditorScreen, LineInTmux, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScreenCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrel
