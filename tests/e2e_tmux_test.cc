// The program in a real terminal emulator, tmux (Debian package tmux), which
// answers a cursor position query as every terminal does and sends End as
// ESC "[4~": a record that asks for the cursor position types nothing, and
// End at the record display deletes nothing. tmux runs on a socket of its
// own in the test's folder, at a fixed size, and its server is killed at the
// end; without tmux the test is skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace kestrel {
namespace {

const std::string kRecordFile = "dBase/Kestrelbook.txt";

TEST(EndToEndTmux, ARecordAskingForTheCursorAndTheEndKeyDeleteNothing) {
  const std::string tmuxProgram = findTmux();
  if (tmuxProgram.empty()) {
    GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
  }
  TempDir dir;
  writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nname\r\ncity\r\n");
  const std::string records = formatRecords({{"An\x1b[40;1H\x1b[6nn", "Oslo"}, {"Bob", "Rome"}});
  writeFileBytes(dir.file(kRecordFile), records);

  Tmux tmux(tmuxProgram, dir.file("tmux.socket"));
  ASSERT_EQ(tmux.run("new-session -d -s kb -x 100 -y 50 -c '" + dir.path() +
                     "' 'exec env LC_ALL=C.UTF-8 " + KESTRELBOOK_PROGRAM + "'"),
            0);
  ASSERT_TRUE(tmux.waitFor("Total number of records: 2.")) << tmux.screen();
  tmux.run("send-keys -t kb 2");
  ASSERT_TRUE(tmux.waitFor("Enter record number from 1 to 2:")) << tmux.screen();
  tmux.run("send-keys -t kb 1 Enter");
  ASSERT_TRUE(tmux.waitFor("x - back")) << tmux.screen();
  // Time for an answer to the query to arrive, were there one, and for End.
  std::this_thread::sleep_for(milliseconds(500));
  tmux.run("send-keys -t kb End");
  std::this_thread::sleep_for(milliseconds(500));
  const std::string shown = tmux.screen();
  EXPECT_NE(shown.find("An^[[40;1H^[[6nn"), std::string::npos) << shown;
  EXPECT_NE(shown.find("4 - delete record number 1"), std::string::npos) << shown;
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), records);

  tmux.run("send-keys -t kb x");
  ASSERT_TRUE(tmux.waitFor("Total number of records: 2.")) << tmux.screen();
  tmux.run("send-keys -t kb x");
  EXPECT_TRUE(tmux.waitForEnd()) << tmux.screen();
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), records);
}

}  // namespace
}  // namespace kestrel
