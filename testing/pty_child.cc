// What the harness prepares for the program it starts: the command line, the
// terminal's modes and the limits the child takes on between fork and exec.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "testing/pty_session.h"

namespace kestrel {

std::vector<char*> argumentsOf(std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (std::string& argument : command) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  return argv;
}

void makeRaw(termios& modes, bool rawOutput) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (rawOutput) {
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  }
}

void makeCooked(termios& modes) {
  modes.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
  modes.c_iflag |= ICRNL | IXON;
  modes.c_oflag |= OPOST | ONLCR;
}

void applyLimitsInChild(const PtyOptions& options) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT in a test leaves no core file
  if (options.stackLimit != 0) {
    rlimit limit{};
    getrlimit(RLIMIT_STACK, &limit);
    limit.rlim_cur = std::min<rlim_t>(options.stackLimit, limit.rlim_max);
    setrlimit(RLIMIT_STACK, &limit);
  }
  if (options.fileSizeLimit != 0) {
    const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
  }
}

bool keepGroupForStops(const PtyOptions& options) {
  if (!options.stoppable) {
    return true;
  }
  const pid_t leader = getpid();
  int ready[2];
  if (pipe(ready) != 0) {
    return false;
  }
  // A helper in a group of its own; its child joins the program's group. A
  // group with a member whose parent is in another group of the same session
  // is not orphaned.
  const pid_t helper = fork();
  if (helper == 0) {
    // Only the pipe stays open: the harness waits for the ends of its other pipes.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != ready[1]) {
        close(fd);
      }
    }
    setpgid(0, 0);
    const pid_t member = fork();
    if (member == 0) {
      if (setpgid(0, leader) == 0) {
        const char byte = 1;
        ssize_t ignored = write(ready[1], &byte, 1);
        (void)ignored;
      }
      close(ready[1]);
      // The program's end hangs up the terminal, which ends us; this is the backstop.
      while (kill(leader, 0) == 0) {
        sleep(1);
      }
      _exit(0);
    }
    close(ready[1]);
    while (member > 0 && waitpid(member, nullptr, 0) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  const bool joined = helper > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return joined;
}

bool PtySession::waitUntilStopped(milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_ && info.si_code == CLD_STOPPED) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
}

}  // namespace kestrel
