// A line taller than the window, in tmux (Debian package tmux): a field of
// 5,000 characters at 80x24. After each key the pane must show the rows of
// the prompt and the line around the cursor's, laid out as the terminal
// lays them out, and the cursor must stand on the character it edits; the
// record file then holds the line as typed. Without tmux the test is
// skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "store/record_file.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"
#include "testing/tmux_session.h"

namespace kestrel {
namespace {

const std::string kRecordFile = "dBase/Kestrelbook.txt";
// The first field's prompt in the default configuration, which has six
// fields, and the space before the line.
const std::string kPrompt = kMargin + "datum 1 ";
constexpr int kFields = 6;

// Five hundred blocks of ten characters, each row of them different.
std::string tallLine() {
  std::string line;
  for (int i = 0; i < 500; ++i) {
    char block[16];
    std::snprintf(block, sizeof block, "%04d:abcd ", i);
    line += block;
  }
  return line;
}

// The rows of the prompt and the line at the width, blanks at their ends
// left out.
std::vector<std::string> laidOut(const std::string& line, std::size_t width) {
  const std::string all = kPrompt + line;
  std::vector<std::string> rows;
  for (std::size_t at = 0; at <= all.size(); at += width) {
    std::string row = all.substr(at, width);
    rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  }
  return rows;
}

// Where the pane differs from the rows of the layout around the cursor,
// which must stand on the cursor'th character; empty when nowhere.
std::string difference(const Tmux& tmux, const std::string& line, std::size_t cursor,
                       std::size_t width) {
  const std::vector<std::string> expected = laidOut(line, width);
  const std::vector<std::string> pane = tmux.rows();
  const auto [x, y] = tmux.cursor();
  const std::size_t cell = kPrompt.size() + cursor;
  if (x != static_cast<int>(cell % width) || y < 0) {
    return "the cursor at column " + std::to_string(x) + ", not " + std::to_string(cell % width);
  }
  // The pane's row y shows the layout's row of the cursor, and the rows
  // around it the rows around that one.
  const long shift = static_cast<long>(cell / width) - y;
  for (std::size_t row = 0; row < pane.size(); ++row) {
    const long shown = shift + static_cast<long>(row);
    if (shown < 0) {
      continue;  // above the prompt: the program's earlier rows
    }
    const std::string want = static_cast<std::size_t>(shown) < expected.size()
                                 ? expected[static_cast<std::size_t>(shown)]
                                 : std::string();
    if (pane[row] != want) {
      return "pane row " + std::to_string(row) + " is \"" + pane[row] + "\", not \"" + want + "\"";
    }
  }
  return {};
}

TEST(EndToEndTallLine, TheCursorStandsOnItsCharacterInALineTallerThanTheWindow) {
  const std::string tmuxProgram = findTmux();
  if (tmuxProgram.empty()) {
    GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
  }
  TempDir dir;
  Tmux tmux(tmuxProgram, dir.file("tmux.socket"));
  ASSERT_EQ(tmux.run("new-session -d -s kb -x 80 -y 24 -c '" + dir.path() + "' '" +
                     "LC_ALL=C.UTF-8 " + KESTRELBOOK_PROGRAM + "'"),
            0);
  ASSERT_TRUE(tmux.waitFor("Database is empty.")) << tmux.screen();
  tmux.run("send-keys -t kb 1");
  ASSERT_TRUE(tmux.waitFor(kMargin + "datum 1")) << tmux.screen();

  std::string line = tallLine();
  tmux.run("send-keys -t kb -l '" + line + "'");
  struct Step {
    const char* keys;  // tmux send-keys arguments, or text after "-l"
    std::size_t cursor;
    std::size_t width;
  };
  const std::size_t end = line.size();
  const std::vector<Step> steps = {
      {"", end, 80},
      {"Home", 0, 80},
      {"Right Right Right", 3, 80},
      {"-l X", 4, 80},
      {"End", end + 1, 80},
      {"Home", 0, 80},
      {"C-e", end + 1, 80},
      {"Left Left", end - 1, 80},
      {"C-a", 0, 80},
      {"M-f M-f", 10, 80},
      {"C-l", 10, 80},
      {"resize-window -x 60 -y 20", 10, 60},
      {"Left", 9, 60},
      {"End", end + 1, 60},
      {"resize-window -x 80 -y 24", end + 1, 80},
      {"Home", 0, 80},
  };
  for (const Step& step : steps) {
    const std::string keys = step.keys;
    if (keys.starts_with("resize-window")) {
      ASSERT_EQ(tmux.run(keys.substr(0, 13) + " -t kb" + keys.substr(13)), 0);
    } else if (!keys.empty()) {
      tmux.run("send-keys -t kb " + keys);
    }
    if (keys == "-l X") {
      line = line.substr(0, 3) + "X" + line.substr(3);
    }
    Tmux::eventually([&] { return difference(tmux, line, step.cursor, step.width).empty(); });
    EXPECT_EQ(difference(tmux, line, step.cursor, step.width), "") << "after " << keys << ":\n"
                                                                   << tmux.screen();
  }

  // Enter ends the field, and the other five are left empty.
  std::string enters;
  for (int field = 0; field < kFields; ++field) {
    enters += " Enter";
  }
  tmux.run("send-keys -t kb" + enters);
  ASSERT_TRUE(tmux.waitFor("Total number of records:")) << tmux.screen();
  Record expected(kFields);
  expected[0] = line;
  const std::string file = dir.file(kRecordFile);
  Tmux::eventually([&] { return readFileBytes(file) == formatRecords({expected}); });
  EXPECT_EQ(readFileBytes(file), formatRecords({expected}));
}

}  // namespace
}  // namespace kestrel
