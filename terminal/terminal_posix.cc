// The terminal on POSIX systems: its file for the terminal layer's reads
// (terminal/terminal_device.h), the standard streams and the user's locale.
// The modes a read holds, and the signals that put them back, are in
// terminal_signals_posix.cc.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <termios.h>
#include <unistd.h>

#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "base/utf8.h"
#include "terminal/terminal.h"
#include "terminal/terminal_device.h"
#include "terminal/terminal_signals_posix.h"
#include "terminal/user_locale_posix.h"

namespace kestrel {

locale_t userLocale() {
  static const locale_t locale = [] {
    const locale_t made = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    return made != static_cast<locale_t>(0)
               ? made
               : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

}  // namespace kestrel

namespace kestrel::terminal {

namespace {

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

bool userTextIsUtf8() {
  const std::string_view codeSet = nl_langinfo_l(CODESET, userLocale());
  return codeSet == "UTF-8" || codeSet == "ANSI_X3.4-1968" || codeSet == "US-ASCII";
}

UserCharacter userCharacter(std::string_view text) {
  UserCharacter character;
  if (text.empty() || static_cast<unsigned char>(text[0]) < 0x80) {
    character.kind =
        text.empty() || text[0] == 0 ? UserCharacter::Kind::kNone : UserCharacter::Kind::kWhole;
    return character;
  }
  // A plain ASCII locale knows no character above 127: UTF-8's tables do.
  static const locale_t utf8 = [] {
    const locale_t user = userLocale();
    if (std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) {
      return user;
    }
    const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return made != static_cast<locale_t>(0) ? made : user;
  }();
  // Which bytes make a character is the one UTF-8 rule's; the C library,
  // which takes five-byte forms and code points past U+10FFFF too, only
  // tells the width.
  const Utf8Sequence sequence = utf8Sequence(text);
  if (sequence.unfinished) {
    character.kind = UserCharacter::Kind::kUnfinished;
    return character;
  }
  if (sequence.length == 0) {
    return character;
  }
  const locale_t before = uselocale(utf8);
  std::mbstate_t state{};
  wchar_t wide = 0;
  if (std::mbrtowc(&wide, text.data(), sequence.length, &state) == sequence.length) {
    character.kind = UserCharacter::Kind::kWhole;
    character.length = sequence.length;
    character.columns = wcwidth(wide);
  }
  uselocale(before);
  return character;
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

Status readConsoleKey(Key&) {
  return Status::notFound();  // a terminal's keys are its bytes
}

bool discardTypedKeys() {
  return false;  // a terminal marks its pastes
}

Controls controlsOf(std::FILE* stream) {
  return readsFromTerminal(stream) ? controlsOfLocale() : Controls::kNone;
}

void clearScreen() {
  // Cursor home, clear the screen, clear the scroll-back (xterm and its kin).
  static const char kClear[] = "\x1b[H\x1b[2J\x1b[3J";
  std::fwrite(kClear, 1, sizeof kClear - 1, stdout);
  std::fflush(stdout);
}

struct TerminalFile::Modes {
  termios modes;
};

TerminalFile::TerminalFile()
    : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)),
      owned_(true),
      saved_(std::make_unique<Modes>()) {
  hasModes_ = fd_ >= 0 && tcgetattr(fd_, &saved_->modes) == 0;
}

TerminalFile::TerminalFile(std::FILE* stream) : saved_(std::make_unique<Modes>()) {
  const int fd = fileno(stream);
  if (fd < 0) {
    return;
  }
  if (tcgetattr(fd, &saved_->modes) == 0) {
    fd_ = fd;
    hasModes_ = true;
  } else {
    gone_ = errno == EIO;  // a terminal that hung up; a file or a pipe says ENOTTY
  }
}

TerminalFile::~TerminalFile() {
  release();
  if (owned_ && fd_ >= 0) {
    close(fd_);
  }
}

bool TerminalFile::cooked() const {
  return isOpen() && (saved_->modes.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

bool TerminalFile::sameTerminal(const TerminalFile& other) const {
  // A terminal belongs to one session at most, and answers its id only to
  // that session's processes: /dev/tty's file names no device of its own.
  if (!isOpen() || !other.isOpen()) {
    return false;
  }
  const pid_t session = tcgetsid(fd_);
  return session != -1 && session == tcgetsid(other.fd_);
}

TerminalKeys TerminalFile::keys() const {
  TerminalKeys keys;
  if (isOpen()) {
    const cc_t* c = saved_->modes.c_cc;
    // A key switched off reads as _POSIX_VDISABLE, which is 0 on Linux.
    const auto key = [](cc_t value) {
      return value == _POSIX_VDISABLE ? static_cast<unsigned char>(0) : value;
    };
    keys.erase = key(c[VERASE]);
    keys.kill = key(c[VKILL]);
    keys.wordErase = key(c[VWERASE]);
    keys.endOfFile = key(c[VEOF]);
    keys.interrupt = key(c[VINTR]);
    keys.quit = key(c[VQUIT]);
    keys.suspend = key(c[VSUSP]);
  }
  return keys;
}

Status TerminalFile::hold(ReadModes modes) {
  if (!isOpen()) {
    return Status::notFound();
  }
  termios set = saved_->modes;
  set.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  if (modes == ReadModes::kLine) {
    set.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
  }
  set.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  set.c_cc[VMIN] = 1;
  set.c_cc[VTIME] = 0;
  const Status held = holdModes(fd_, saved_->modes, set);
  held_ = held.ok();
  return held;
}

void TerminalFile::release() {
  if (held_) {
    releaseModes();
    held_ = false;
  }
}

TerminalFile::Got TerminalFile::read(int waitMs, char* bytes, std::size_t size, std::size_t& got,
                                     void (*onInterrupt)(void*), void* context) {
  got = 0;
  for (;;) {
    // A signal ends the wait (poll is never restarted), so that the reader
    // hears of a stop or a new size while it waits.
    pollfd wait{fd_, POLLIN, 0};
    const int ready = poll(&wait, 1, waitMs < 0 ? -1 : waitMs);
    if (ready < 0 && errno == EINTR) {
      if (onInterrupt != nullptr) {
        onInterrupt(context);
      }
      continue;
    }
    if (ready == 0) {
      return Got::kNothingYet;
    }
    const ssize_t read = ::read(fd_, bytes, size);
    if (read > 0) {
      got = static_cast<std::size_t>(read);
      return Got::kBytes;
    }
    if (read < 0 && (errno == EINTR || errno == EAGAIN)) {
      if (errno == EINTR && onInterrupt != nullptr) {
        onInterrupt(context);
      }
      continue;
    }
    // The end-of-file key of a terminal with line input reads as nothing,
    // and the terminal stays; one that hung up reads as nothing or fails at
    // once, says so to poll and has no modes any more.
    termios modes;
    if (read == 0 && (wait.revents & POLLHUP) == 0 && tcgetattr(fd_, &modes) == 0) {
      return Got::kClosed;
    }
    return Got::kGone;
  }
}

bool TerminalFile::moreKeysWaiting() {
  return false;
}

void TerminalFile::write(std::string_view bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return;  // the echo is lost; the line is still read
    }
    done += static_cast<std::size_t>(put);
  }
}

std::size_t TerminalFile::columns() const {
  winsize size{};
  return ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

std::size_t TerminalFile::rows() const {
  winsize size{};
  return ioctl(fd_, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

}  // namespace kestrel::terminal
