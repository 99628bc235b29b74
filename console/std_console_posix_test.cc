// The console reading lines from a terminal that hangs up: its far end, the
// terminal emulator's, closes. What was typed of the line is no line, and
// the program is told the terminal is gone; the end-of-file key of a
// terminal with line input stays the end of input.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "console/std_console.h"
#include "testing/pty_session.h"
#include "testing/tmux_session.h"

namespace kestrel {
namespace {

// A pseudo-terminal: the program's end as a stream, the emulator's end as
// a descriptor the test types into and closes.
class Terminal {
 public:
  explicit Terminal(bool raw) {
    far_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (far_ < 0 || grantpt(far_) != 0 || unlockpt(far_) != 0 ||
        ptsname_r(far_, name, sizeof name) != 0) {
      return;
    }
    near_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios modes{};
    if (near_ < 0 || tcgetattr(near_, &modes) != 0) {
      return;
    }
    if (raw) {
      makeRaw(modes, true);
    } else {
      makeCooked(modes);
      modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);  // line input, read as it is sent
    }
    tcsetattr(near_, TCSANOW, &modes);
    stream_ = fdopen(near_, "r");
    out_ = std::tmpfile();
  }
  ~Terminal() {
    hangUp();
    if (stream_ != nullptr) {
      std::fclose(stream_);
    }
    if (out_ != nullptr) {
      std::fclose(out_);
    }
  }

  bool made() const { return stream_ != nullptr && out_ != nullptr; }
  std::FILE* stream() const { return stream_; }
  std::FILE* out() const { return out_; }
  void type(const std::string& bytes) const {
    ASSERT_EQ(write(far_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // True once as many bytes as given wait at the program's end, the typed
  // ones having arrived or been read.
  bool waiting(std::size_t count) const {
    return Tmux::eventually([&] {
      int bytes = -1;
      return ioctl(near_, FIONREAD, &bytes) == 0 && bytes == static_cast<int>(count);
    });
  }
  void hangUp() {
    if (far_ >= 0) {
      close(far_);
      far_ = -1;
    }
  }

 private:
  int far_ = -1;
  int near_ = -1;
  std::FILE* stream_ = nullptr;
  std::FILE* out_ = nullptr;
};

struct HangUpCase {
  const char* name;
  bool raw;                          // else line input with echo off
  std::string typed;                 // before the hang-up
  std::vector<std::string> lines;    // the whole lines read first
  bool hangUpBeforeTheRead = false;  // else once every byte typed is read
};

TEST(StdConsolePosixTest, ATerminalThatHangsUpGivesNoLineButTheEndOfTheProgram) {
  const HangUpCase cases[] = {
      {"before the read", true, "", {}, true},
      {"half a line read", true, "half", {}},
      {"a line, then half of the next", true, "Ann\rhalf", {"Ann"}},
      {"half a line not sent by the line input", false, "half", {}},
      {"half a line and an Escape", true, "half\x1b", {}},
  };
  for (const HangUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal terminal(c.raw);
    ASSERT_TRUE(terminal.made());
    StdConsole console(terminal.stream(), terminal.out());
    terminal.type(c.typed);
    // Line input holds back a line not ended.
    ASSERT_TRUE(terminal.waiting(c.raw ? c.typed.size() : 0));
    if (c.hangUpBeforeTheRead) {
      terminal.hangUp();
    }
    for (const std::string& line : c.lines) {
      EXPECT_EQ(console.readLine({}), line);
    }
    auto rest = std::async(std::launch::async, [&] { return console.readLine({}); });
    if (!c.hangUpBeforeTheRead) {
      ASSERT_TRUE(terminal.waiting(0));
      terminal.hangUp();
    }
    ASSERT_EQ(rest.wait_for(kPatience), std::future_status::ready);
    EXPECT_THROW(rest.get(), TerminalGone);
  }
}

// The end-of-file key at a line's start, on a terminal that stays: the end
// of input, as from a file, and no hang-up.
TEST(StdConsolePosixTest, TheEndOfFileKeyIsTheEndOfInput) {
  Terminal terminal(false);
  ASSERT_TRUE(terminal.made());
  StdConsole console(terminal.stream(), terminal.out());
  terminal.type("Ann\n\x04");
  EXPECT_EQ(console.readLine({}), "Ann");
  EXPECT_FALSE(console.inputEnded());
  EXPECT_EQ(console.readLine({}), "");
  EXPECT_TRUE(console.inputEnded());
}

}  // namespace
}  // namespace kestrel
