// The program stopped and continued by the shell's job control while a menu
// waits for a key: the user's modes are in force while it is stopped, and the
// key modes again once it continues, so a key works without Enter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

const std::string kMargin(16, ' ');

bool readingAKey(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == IEXTEN;
}

bool asFound(const termios& found, const termios& now) {
  return now.c_lflag == found.c_lflag && now.c_iflag == found.c_iflag &&
         std::memcmp(now.c_cc, found.c_cc, sizeof now.c_cc) == 0;
}

// While a job is stopped its shell uses the terminal with modes of its own,
// and a job continued in the foreground finds the shell's modes in force.
void setModesAsAShellDoes(pid_t program, const termios& shellModes) {
  const std::string terminal = "/proc/" + std::to_string(program) + "/fd/2";
  const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << terminal;
  EXPECT_EQ(tcsetattr(fd, TCSANOW, &shellModes), 0);
  close(fd);
}

// The program in the folder, stoppable as a job a shell started.
PtyOptions stoppableIn(const TempDir& dir) {
  PtyOptions options;
  options.folder = dir.path();
  options.stoppable = true;
  return options;
}

TEST(EndToEndJobControl, StoppedAtAMenuTheUsersModesHoldContinuedTheKeyModes) {
  for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    PtySession session(stoppableIn(dir));
    const termios found = session.initialModes();
    ASSERT_TRUE(session.readUntil(kMargin + "Database is empty.")) << session.output();
    ASSERT_TRUE(session.waitForModes(readingAKey)) << "the program never changed the modes";
    for (int round = 0; round < 2; ++round) {
      session.kill(signal);
      ASSERT_TRUE(session.waitUntilStopped(kPatience)) << "round " << round;
      EXPECT_TRUE(asFound(found, session.modes())) << "stopped with the key modes, round " << round;
      setModesAsAShellDoes(session.pid(), found);
      session.kill(SIGCONT);
      EXPECT_TRUE(session.waitForModes(readingAKey)) << "continued without the key modes";
    }
    session.send("x");  // no Enter
    EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
    EXPECT_TRUE(asFound(found, session.modes()));
  }
}

// Stopped while a line is edited: the user's modes hold while it is stopped,
// the editor's once it continues, and the line goes on where it was.
TEST(EndToEndJobControl, StoppedWhileALineIsEditedTheLineGoesOn) {
  const auto editing = [](const termios& modes) {
    return (modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0;
  };
  TempDir dir;
  PtySession session(stoppableIn(dir));
  const termios found = session.initialModes();
  ASSERT_TRUE(session.readUntil(kMargin + "Database is empty.")) << session.output();
  ASSERT_TRUE(session.waitForModes(readingAKey));
  session.send("1");
  ASSERT_TRUE(session.waitForModes(editing)) << session.output();
  session.send("ac");
  session.kill(SIGTSTP);
  ASSERT_TRUE(session.waitUntilStopped(kPatience));
  EXPECT_TRUE(asFound(found, session.modes())) << "stopped with the editor's modes";
  setModesAsAShellDoes(session.pid(), found);
  session.kill(SIGCONT);
  ASSERT_TRUE(session.waitForModes(editing)) << "continued without the editor's modes";
  session.send("\x1b[Db\r\r\r\r\r\rx");  // Left, "b": "abc"; five empty fields; leave
  EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
  EXPECT_EQ(readFileBytes(dir.file("dBase/Kestrelbook.txt")),
            formatRecords({{"abc", "", "", "", "", ""}}));
  EXPECT_TRUE(asFound(found, session.modes()));
}

// Started with the stop signal ignored (as by a shell without job control),
// the program is not stopped by it and keeps reading keys.
TEST(EndToEndJobControl, AnIgnoredStopSignalStaysIgnored) {
  TempDir dir;
  PtyOptions options;
  options.folder = dir.path();
  options.stoppable = true;
  options.ignoredSignal = SIGTSTP;
  PtySession session(options);
  ASSERT_TRUE(session.readUntil(kMargin + "Database is empty.")) << session.output();
  ASSERT_TRUE(session.waitForModes(readingAKey));
  session.kill(SIGTSTP);
  EXPECT_FALSE(session.waitUntilStopped(milliseconds(300)));
  EXPECT_TRUE(readingAKey(session.modes()));
  session.send("x");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
}

}  // namespace
}  // namespace kestrel
