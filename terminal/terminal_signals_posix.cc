// The signals of a POSIX terminal: the modes a read holds and the handlers
// that must put them back. The keyboard holds its read modes from the first
// read on, a key's or an edited line's, between reads too
// (terminal/terminal_input.h). Every signal that ends the program by default
// restores the modes first, if they are changed, through the one ending
// handler (platform/process_signals_posix.h), and then ends it as the
// signal would have; one from outside the program (a hang-up, Ctrl+C, a
// request to end) that comes during a save waits until the save is over
// (platform/ending_signals.h). A stop signal puts the modes back before the
// program stops, and they are set again when it continues in the
// foreground, as full-screen terminal programs do.
//
// From the first read that held modes on, the terminal marks pastes
// (bracketed paste). The mode is taken back, as the read's modes are,
// however the program ends or stops, and set again after fg; whatever a
// paste left unread is read and thrown away first.
#include "terminal/terminal_signals_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/process_signals_posix.h"
#include "terminal/paste_marks.h"
#include "terminal/terminal_device.h"

namespace kestrel::terminal {

namespace {

// Shared with the signal handlers, hence plain globals. The main line changes
// them only with every handled signal blocked.
volatile sig_atomic_t gModesHeld = 0;     // a read holds its modes
volatile sig_atomic_t gModesChanged = 0;  // the terminal has the read's modes now
volatile sig_atomic_t gContinues = 0;     // times continued after a stop
volatile sig_atomic_t gResizes = 0;       // times the terminal's window changed size
int gTerminal = -1;
struct termios gSavedModes;
struct termios gReadModes;

// The signals that stop the process by default and may be caught.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

volatile sig_atomic_t gPasteMarks = 0;    // the terminal marks pastes now
volatile sig_atomic_t gPastesWanted = 0;  // a read held modes: pastes are to be marked
volatile sig_atomic_t gPasteOpen = 0;     // the terminal layer is inside a paste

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

// Reads and throws away what a paste left on the terminal, so that the shell
// gets no pasted byte once the program ends or stops: the rest of a paste
// under way, and (ending) every byte still waiting, which may hold a paste
// not read yet, each paste read to its end mark. Safe in a signal handler.
void discardPasteLeft(bool ending) {
  if (!gPastesWanted || (!ending && !gPasteOpen)) {
    return;
  }
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  struct termios now;
  if (inForeground(fd) && tcgetattr(fd, &now) == 0) {
    struct termios raw = now;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    bool open = gPasteOpen != 0;
    std::size_t start = 0, end = 0;  // how much of each mark was seen last
    for (;;) {
      pollfd wait{fd, POLLIN, 0};
      // Inside a paste its rest may still be on its way; else only what
      // waits now, so that an end with nothing pending is not held up.
      if (poll(&wait, 1, open ? 200 : 0) <= 0) {
        break;
      }
      char bytes[256];
      const ssize_t got = ::read(fd, bytes, sizeof bytes);
      if (got <= 0) {
        break;
      }
      for (ssize_t i = 0; i < got; ++i) {
        start = bytes[i] == kPasteStartMark[start] ? start + 1 : (bytes[i] == '\x1b' ? 1 : 0);
        end = bytes[i] == kPasteEndMark[end] ? end + 1 : (bytes[i] == '\x1b' ? 1 : 0);
        if (start == kPasteStartMark.size()) {
          open = true;
          start = 0;
        }
        if (end == kPasteEndMark.size()) {
          open = false;
          end = 0;
        }
      }
      if (!open && !ending) {
        break;
      }
    }
    tcsetattr(fd, TCSANOW, &now);
  }
  gPasteOpen = 0;
  close(fd);
}

void pasteMarksOff() {
  if (gPasteMarks && writeModeSequence(kPasteMarksOff)) {
    gPasteMarks = 0;
  }
}

void pasteMarksOffAtExit() {
  discardPasteLeft(true);
  pasteMarksOff();
}

void pasteMarksAgain() {
  if (gPastesWanted && !gPasteMarks && writeModeSequence(kPasteMarksOn)) {
    gPasteMarks = 1;
  }
}

void putModesBack() {
  if (gModesChanged) {
    tcsetattr(gTerminal, TCSANOW, &gSavedModes);
    gModesChanged = 0;
  }
}

// Sets the read modes again where the keyboard holds them, but only while the
// program is in the foreground: in the background the terminal is the shell's.
void setReadModesAgain() {
  if (gModesHeld && !gModesChanged && tcgetpgrp(gTerminal) == getpgrp()) {
    if (tcsetattr(gTerminal, TCSANOW, &gReadModes) == 0) {
      gModesChanged = 1;
    }
  }
}

// What an ending of the program does first, from the one ending handler
// (platform/process_signals_posix.h): the paste's rest is thrown away and the
// terminal's modes and paste marks are put back.
void putTerminalBack() {
  discardPasteLeft(true);
  putModesBack();
  pasteMarksOff();
}

void onResize(int) {
  gResizes = gResizes + 1;
}

void onContinue(int) {
  gContinues = gContinues + 1;
  setReadModesAgain();
  pasteMarksAgain();
}

// Puts the modes back and stops as the signal would have stopped the program;
// once continued, the handler is there again and so are the read modes.
void restoreAndStop(int signal) {
  discardPasteLeft(false);
  putModesBack();
  pasteMarksOff();
  raiseByDefault(signal);  // returns when the program continues
  catchSignal(signal, restoreAndStop, false);
  setReadModesAgain();
  pasteMarksAgain();
}

// Handles the signal unless whoever started us ignores it: then it stays ignored.
void handleUnlessIgnored(int signal, void (*handler)(int)) {
  struct sigaction old {};
  if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
    return;
  }
  catchSignal(signal, handler, false);
}

void installSignalHandlers() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  endThroughHandler(putTerminalBack);
  for (int signal : kStopSignals) {
    handleUnlessIgnored(signal, restoreAndStop);
  }
  handleUnlessIgnored(SIGCONT, onContinue);
  // A new size only counts: calls it interrupts go on by themselves, but a
  // read of the terminal waits in poll, which the signal ends.
  struct sigaction resize {};
  resize.sa_handler = onResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
}

}  // namespace

// Whether the terminal open as fd belongs to our process group now.
bool inForeground(int fd) {
  return tcgetpgrp(fd) == getpgrp();
}

// Sets the modes on the terminal for a read, saved being the modes to put
// back; failed when they cannot be set. The signal handlers are installed at
// the first call.
Status holdModes(int terminal, const termios& saved, const termios& modes) {
  installSignalHandlers();
  {
    AllSignalsBlocked blocked;
    gTerminal = terminal;
    gSavedModes = saved;
    gReadModes = modes;
    gModesChanged = 1;  // a handler putting them back early does no harm
    gModesHeld = 1;
  }
  // Not held: in the background, changing the modes stops the program until
  // it is in the foreground, where the stop handler has set them already.
  int set;
  while ((set = tcsetattr(terminal, TCSANOW, &modes)) != 0 && errno == EINTR) {
  }
  if (set != 0) {
    const bool gone = errno == EIO;  // the terminal hung up
    AllSignalsBlocked blocked;
    gModesHeld = 0;
    putModesBack();  // the modes of a read held before, if any
    return gone ? Status::ioError("the terminal is closed")
                : Status::failed("the terminal modes cannot be set");
  }
  AllSignalsBlocked blocked;
  if (!gPastesWanted) {
    gPastesWanted = 1;
    std::atexit(pasteMarksOffAtExit);
  }
  pasteMarksAgain();
  return Status();
}

// Puts the saved modes back once the read is over.
void releaseModes() {
  AllSignalsBlocked blocked;
  gModesHeld = 0;
  putModesBack();
}

unsigned continues() {
  return static_cast<unsigned>(gContinues);
}

unsigned resizes() {
  return static_cast<unsigned>(gResizes);
}

void raiseSignal(SignalKey key) {
  const int signal = key == SignalKey::kInterrupt ? SIGINT
                     : key == SignalKey::kQuit    ? SIGQUIT
                                                  : SIGTSTP;
  // To the terminal's foreground process group, ours, as the terminal
  // sends it (a pipe's other end, such as tee, gets it too); the handlers
  // put the modes back first.
  const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  const bool foreground = fd >= 0 && inForeground(fd);
  if (fd >= 0) {
    close(fd);
  }
  if (!foreground || kill(0, signal) != 0) {
    raise(signal);
  }
}

void notePasteOpen(bool open) {
  gPasteOpen = open ? 1 : 0;
}

}  // namespace kestrel::terminal
