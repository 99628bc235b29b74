// The terminal on POSIX systems. A key is read from the controlling terminal
// with canonical input, echo and signal keys turned off; the saved modes are
// put back with TCSANOW, so keys typed ahead stay queued. Every signal that
// ends the program by default restores the modes first, if they are changed,
// and then ends it as the signal would have. A stop signal while a key is
// read puts the modes back before the program stops, and the key modes are
// set again when it continues in the foreground, as full-screen terminal
// programs do.
//
// A special key's sequence is one keystroke (key_sequence_posix.cc).
// A line edited on the terminal (line_editor_posix.cc) shares the same
// handling of modes and signals, with modes of its own.
// From the first key or edited line read on, the terminal marks pastes
// (bracketed paste): keys between the marks are pasted keys. The mode is
// taken back, as the read's modes are, however the program ends or stops,
// and set again after fg.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/key_sequence_posix.h"
#include "platform/terminal.h"
#include "platform/terminal_modes_posix.h"

namespace kestrel::terminal {

namespace {

// Shared with the signal handlers, hence plain globals. The main line changes
// them only with every handled signal blocked.
volatile sig_atomic_t gReadingKey = 0;    // a read wants its modes (the key modes)
volatile sig_atomic_t gModesChanged = 0;  // the terminal has the read's modes now
volatile sig_atomic_t gContinues = 0;     // times continued after a stop
int gTerminal = -1;
struct termios gSavedModes;
struct termios gKeyModes;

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

// The signals that stop the process by default and may be caught.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

volatile sig_atomic_t gPasteMarks = 0;    // the terminal marks pastes now
volatile sig_atomic_t gPastesWanted = 0;  // a read held modes: pastes are to be marked

// Whether the terminal open as fd belongs to our process group now.
bool inForeground(int fd) {
  return tcgetpgrp(fd) == getpgrp();
}

// Writes a mode sequence to the controlling terminal while the program is in
// the foreground; in the background the terminal is the shell's. Safe in a
// signal handler.
bool writeModeSequence(std::string_view sequence) {
  const int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  bool written = false;
  if (inForeground(fd)) {
    ssize_t wrote;
    do {
      wrote = write(fd, sequence.data(), sequence.size());
    } while (wrote < 0 && errno == EINTR);
    written = wrote == static_cast<ssize_t>(sequence.size());
  }
  close(fd);
  return written;
}

void pasteMarksOff() {
  if (gPasteMarks && writeModeSequence("\x1b[?2004l")) {
    gPasteMarks = 0;
  }
}

void pasteMarksOffAtExit() {
  pasteMarksOff();
}

void pasteMarksAgain() {
  if (gPastesWanted && !gPasteMarks && writeModeSequence("\x1b[?2004h")) {
    gPasteMarks = 1;
  }
}

void putModesBack() {
  if (gModesChanged) {
    tcsetattr(gTerminal, TCSANOW, &gSavedModes);
    gModesChanged = 0;
  }
}

// Sets the key modes again for a key read that is waiting, but only while the
// program is in the foreground: in the background the terminal is the shell's.
void setKeyModesAgain() {
  if (gReadingKey && !gModesChanged && tcgetpgrp(gTerminal) == getpgrp()) {
    if (tcsetattr(gTerminal, TCSANOW, &gKeyModes) == 0) {
      gModesChanged = 1;
    }
  }
}

// Gives the signal its default action and delivers it now.
void raiseByDefault(int signal) {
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

// Puts the terminal's modes back and ends the process by the same signal
// with its default action, as if no handler had been there.
void restoreAndDie(int signal) {
  putModesBack();
  pasteMarksOff();
  raiseByDefault(signal);
}

void onContinue(int) {
  gContinues = gContinues + 1;
  setKeyModesAgain();
  pasteMarksAgain();
}

void catchSignal(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);  // the first ending signal decides how the program ends
  sigaction(signal, &action, nullptr);
}

// Puts the modes back and stops as the signal would have stopped the program;
// once continued, the handler is there again and so are the key modes.
void restoreAndStop(int signal) {
  putModesBack();
  pasteMarksOff();
  raiseByDefault(signal);  // returns when the program continues
  catchSignal(signal, restoreAndStop);
  setKeyModesAgain();
  pasteMarksAgain();
}

// Handles the signal unless whoever started us ignores it: then it stays ignored.
void handleUnlessIgnored(int signal, void (*handler)(int)) {
  struct sigaction old {};
  if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
    return;
  }
  catchSignal(signal, handler);
}

// Blocks every signal while it lives, so that the handlers never see the
// shared state half changed.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

void installSignalHandlers() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  for (int signal : kEndingSignals) {
    handleUnlessIgnored(signal, restoreAndDie);
  }
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    handleUnlessIgnored(signal, restoreAndDie);
  }
#endif
  for (int signal : kStopSignals) {
    handleUnlessIgnored(signal, restoreAndStop);
  }
  handleUnlessIgnored(SIGCONT, onContinue);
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

// Which controls a terminal takes by the code set of the user's locale.
Controls controlsOfLocale() {
  const std::string_view codeSet = nl_langinfo_l(CODESET, userLocale());
  // A terminal under plain ASCII may still be a UTF-8 one, and there the
  // bytes above 127 are no text anyway.
  if (codeSet == "UTF-8" || codeSet == "ANSI_X3.4-1968" || codeSet == "US-ASCII") {
    return Controls::kC0AndUtf8C1;
  }
  if (codeSet.starts_with("ISO-8859") || codeSet.starts_with("ISO8859")) {
    return Controls::kC0AndC1;
  }
  return Controls::kC0;
}

}  // namespace

locale_t userLocale() {
  static const locale_t locale = [] {
    const locale_t made = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    return made != static_cast<locale_t>(0)
               ? made
               : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

bool userLocaleIsUtf8() {
  return std::strcmp(nl_langinfo_l(CODESET, userLocale()), "UTF-8") == 0;
}

Status holdModes(int terminal, const termios& saved, const termios& modes) {
  installSignalHandlers();
  {
    SignalsHeld held;
    gTerminal = terminal;
    gSavedModes = saved;
    gKeyModes = modes;
    gModesChanged = 1;  // a handler putting them back early does no harm
    gReadingKey = 1;
  }
  // Not held: in the background, changing the modes stops the program until
  // it is in the foreground, where the stop handler has set them already.
  int set;
  while ((set = tcsetattr(terminal, TCSANOW, &modes)) != 0 && errno == EINTR) {
  }
  if (set != 0) {
    SignalsHeld held;
    gReadingKey = 0;
    gModesChanged = 0;
    return Status::failed("the terminal modes cannot be set");
  }
  SignalsHeld held;
  if (!gPastesWanted) {
    gPastesWanted = 1;
    std::atexit(pasteMarksOffAtExit);
  }
  pasteMarksAgain();
  return Status();
}

void releaseModes() {
  SignalsHeld held;
  gReadingKey = 0;
  putModesBack();
}

unsigned continues() {
  return static_cast<unsigned>(gContinues);
}

void prepareStreams() {}

void enlargeOutputPipe() {
#ifdef F_SETPIPE_SZ
  // Refused beyond the system's limit for the user: the pipe stays as it was.
  (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
}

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

Status readKey(Keystroke& key) {
  TerminalHandle terminal;
  if (terminal.fd() < 0) {
    return Status::notFound();
  }
  struct termios saved;
  if (tcgetattr(terminal.fd(), &saved) != 0) {
    return Status::failed("the terminal has no modes");
  }
  struct termios raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  const Status held = holdModes(terminal.fd(), saved, raw);
  if (!held.ok()) {
    return held;
  }
  const bool got = readKeystroke(terminal.fd(), key);
  const int readError = errno;
  releaseModes();
  if (!got) {
    return Status::ioError(readError == 0 ? "the terminal is closed" : std::strerror(readError));
  }
  return Status();
}

void discardTypedKeys() {}

Controls controlsOf(std::FILE* stream) {
  return readsFromTerminal(stream) ? controlsOfLocale() : Controls::kNone;
}

void clearScreen() {
  // Cursor home, clear the screen, clear the scroll-back (xterm and its kin).
  static const char kClear[] = "\x1b[H\x1b[2J\x1b[3J";
  std::fwrite(kClear, 1, sizeof kClear - 1, stdout);
  std::fflush(stdout);
}

}  // namespace kestrel::terminal
