// The terminal closed under the program (tmux kill-pane) while a field of a
// new record or of the editing screen is half typed: whether the hang-up
// signal comes at once, only after a read has found the terminal closed, or
// never, the half-typed record is not stored, the book stays byte for byte
// as it was and nothing is left in its folder. Without tmux the test is
// skipped.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace kestrel {
namespace {

// How the program meets the hang-up. tmux starts the command through a
// shell, which leads the terminal's session: the leader is the one process
// the system sends the hang-up signal to as the terminal closes.
struct HangUp {
  const char* name;
  std::string shell;  // the command before the program; "" for the program leading alone
};

const HangUp kHangUps[] = {
    // The program leads: the signal comes with the hang-up.
    {"SIGHUP at once", ""},
    // The shell leads and takes the signal itself until the program has
    // ended: only a read tells the program that the terminal is closed.
    {"SIGHUP late", "trap : HUP"},
    // Started as nohup starts it.
    {"SIGHUP ignored", "trap '' HUP"},
};

// Where the field is half typed: the keys and the text on the screen once
// each has been taken.
struct HalfTyped {
  const char* name;
  std::vector<std::pair<std::string, std::string>> steps;  // send-keys arguments, text shown
};

const HalfTyped kScreens[] = {
    {"a new record", {{"1", "New record number: 2"}, {"Ann Enter", "city"}, {"half", "city half"}}},
    {"the editing screen",
     {{"2", "Enter record number"},
      {"1 Enter", "3 - edit record"},
      {"3", "Editing record number"},
      {"Eve Enter", "Rome"},
      {"half", "half"}}},
};

// True once the process has ended (a zombie has ended too).
bool ended(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string field;
  for (int i = 0; i < 3 && stat >> field; ++i) {
  }
  return !stat || field == "Z";
}

TEST(EndToEndHangUp, AFieldHalfTypedWhenTheTerminalClosesIsNotStored) {
  const std::string tmuxProgram = findTmux();
  if (tmuxProgram.empty()) {
    GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
  }
  const std::string records = formatRecords({{"Bob", "Rome"}});
  for (const HangUp& hangUp : kHangUps) {
    for (const HalfTyped& screen : kScreens) {
      SCOPED_TRACE(testing::Message() << hangUp.name << ", " << screen.name);
      TempDir dir;
      TempDir side(false);  // the tmux socket and the shell's note of the exit status
      writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nname\r\ncity\r\n");
      writeFileBytes(dir.file("dBase/Kestrelbook.txt"), records);
      const std::vector<std::string> folder = folderContents(dir.path());
      const std::vector<std::string> dataFolder = folderContents(dir.file("dBase"));

      const std::string program = std::string("env LC_ALL=C.UTF-8 ") + KESTRELBOOK_PROGRAM;
      const std::string status = side.file("status");
      writeFileBytes(side.file("run"),
                     hangUp.shell + "\n" + program + "\necho $? > '" + status + "'\n");
      const std::string command =
          hangUp.shell.empty() ? "exec " + program : "exec bash " + side.file("run");
      Tmux tmux(tmuxProgram, side.file("tmux.socket"));
      ASSERT_EQ(
          tmux.run("new-session -d -s kb -x 100 -y 50 -c '" + dir.path() + "' '" + command + "'"),
          0);
      const std::string pid = tmux.output("display -p -t kb '#{pane_pid}'");
      ASSERT_NE(pid.find_first_of("0123456789"), std::string::npos) << pid;
      ASSERT_TRUE(tmux.waitFor("Total number of records: 1.")) << tmux.screen();
      for (const auto& [keys, shown] : screen.steps) {
        tmux.run("send-keys -t kb " + keys);
        ASSERT_TRUE(tmux.waitFor(shown)) << tmux.screen();
      }
      tmux.run("kill-pane -t kb");

      if (hangUp.shell.empty()) {
        EXPECT_TRUE(Tmux::eventually([&] { return ended(pid.substr(0, pid.find('\n'))); }));
      } else {
        // The shell notes the status once the program has ended; as a
        // hang-up gives it, whether the signal or the program ended it.
        EXPECT_TRUE(Tmux::eventually([&] { return pathExists(status); }));
        EXPECT_TRUE(Tmux::eventually([&] { return readFileBytes(status) == "129\n"; }))
            << readFileBytes(status);
      }
      EXPECT_EQ(readFileBytes(dir.file("dBase/Kestrelbook.txt")), records);
      EXPECT_EQ(folderContents(dir.path()), folder);
      EXPECT_EQ(folderContents(dir.file("dBase")), dataFolder);
    }
  }
}

}  // namespace
}  // namespace kestrel
