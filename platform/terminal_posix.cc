// The terminal on POSIX systems. A key is read from the controlling terminal
// with canonical input, echo and signal keys turned off; the saved modes are
// put back with TCSANOW, so keys typed ahead stay queued. Every signal that
// ends the program by default restores the modes first, if they are changed,
// and then ends it as the signal would have.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "base/fatal_error.h"
#include "platform/terminal.h"

namespace kestrel::terminal {

namespace {

// Shared with the signal handler, hence plain globals.
volatile sig_atomic_t gModesChanged = 0;
int gTerminal = -1;
struct termios gSavedModes;

// The signals whose default action ends the process, apart from SIGKILL,
// which cannot be caught; the real-time signals are added at run time.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL  // SIGIO under its other name; where SIGPOLL is missing, SIGIO is ignored by default
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// Puts the terminal's modes back and ends the process by the same signal
// with its default action, as if no handler had been there.
void restoreAndDie(int signal) {
  if (gModesChanged) {
    tcsetattr(gTerminal, TCSANOW, &gSavedModes);
    gModesChanged = 0;
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

// Handles the signal unless whoever started us ignores it: then it stays ignored.
void handleUnlessIgnored(int signal) {
  struct sigaction old {};
  if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = restoreAndDie;
  sigfillset(&action.sa_mask);  // the first ending signal decides how the program ends
  sigaction(signal, &action, nullptr);
}

void installSignalHandlers() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  for (int signal : kEndingSignals) {
    handleUnlessIgnored(signal);
  }
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    handleUnlessIgnored(signal);
  }
#endif
}

// Closes the terminal when a read ends, however it ends.
class TerminalHandle {
 public:
  TerminalHandle() : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~TerminalHandle() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

void prepareStreams() {}

bool readsFromTerminal(std::FILE* stream) {
  const int fd = fileno(stream);
  return fd >= 0 && isatty(fd) == 1;
}

int readByte(std::FILE* stream) {
  unsigned char byte = 0;
  ssize_t got;
  do {
    got = read(fileno(stream), &byte, 1);
  } while (got < 0 && errno == EINTR);
  return got == 1 ? byte : EOF;
}

unsigned char readKey() {
  TerminalHandle terminal;
  if (terminal.fd() < 0) {
    throw FatalError("no console keyboard to read a key from: start Kestrelbook in a terminal");
  }
  struct termios saved;
  if (tcgetattr(terminal.fd(), &saved) != 0) {
    throw FatalError("no console keyboard to read a key from (the terminal has no modes)");
  }
  installSignalHandlers();
  struct termios raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  gTerminal = terminal.fd();
  gSavedModes = saved;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the handler sees them set
  gModesChanged = 1;
  if (tcsetattr(terminal.fd(), TCSANOW, &raw) != 0) {
    gModesChanged = 0;
    throw FatalError("no console keyboard to read a key from (the terminal modes cannot be set)");
  }
  unsigned char key = 0;
  ssize_t got;
  do {
    got = read(terminal.fd(), &key, 1);
  } while (got < 0 && errno == EINTR);
  tcsetattr(terminal.fd(), TCSANOW, &saved);
  gModesChanged = 0;
  if (got != 1) {
    throw FatalError("the console keyboard cannot be read any more");
  }
  return key;
}

void clearScreen() {
  // Cursor home, clear the screen, clear the scroll-back (xterm and its kin).
  static const char kClear[] = "\x1b[H\x1b[2J\x1b[3J";
  std::fwrite(kClear, 1, sizeof kClear - 1, stdout);
  std::fflush(stdout);
}

}  // namespace kestrel::terminal
