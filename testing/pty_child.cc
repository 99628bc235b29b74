// What the harness prepares for the program it starts: the command line, the
// terminal's modes and the limits the child takes on between fork and exec.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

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

}  // namespace kestrel
