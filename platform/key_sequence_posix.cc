// A special key arrives as a sequence, ESC "[" or ESC "O", parameters and a
// final byte, all in one burst: it is read whole as one keystroke without a
// character. An Escape that nothing follows within a short gap is the Escape
// key; a byte after it that begins no sequence is held as the next key (no
// screen takes Escape or a key without a character, so a key read always
// comes next). The paste marks between keys are taken on the way.
#include "platform/key_sequence_posix.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/terminal_modes_posix.h"

namespace kestrel::terminal {

namespace {

// How long the bytes of one key's sequence may lie apart; an Escape that
// nothing follows within it is the Escape key.
constexpr int kSequenceGapMs = 100;
constexpr int kForever = -1;
constexpr unsigned char kEscape = 0x1B;

// Key reading's own state, used only by the main line.
int gHeldByte = -1;  // read after an Escape or a sequence it did not belong to
// Between a paste's start and end marks: the one paste state of the terminal,
// which the reads of lines keep too (notePaste), since a paste may begin at a
// line and run on into the keys, or the reverse.
bool gPasting = false;

enum class Got { kByte, kNothingYet, kEnded };

// Takes the held byte, or reads the terminal's next one, waiting at most
// timeoutMs; kEnded when the terminal is closed or fails (errno says why).
Got takeByte(int fd, int timeoutMs, unsigned char& byte) {
  if (gHeldByte >= 0) {
    byte = static_cast<unsigned char>(gHeldByte);
    gHeldByte = -1;
    return Got::kByte;
  }
  if (timeoutMs != kForever) {
    pollfd wait{fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&wait, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (ready == 0) {
      return Got::kNothingYet;
    }
  }
  ssize_t got;
  do {
    got = read(fd, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 0) {
    errno = 0;
  }
  return got == 1 ? Got::kByte : Got::kEnded;
}

// Reads the rest of a sequence after ESC "[" or ESC "O": parameter and
// intermediate bytes up to the final byte. A byte that cannot be in it is
// held for the next key. Sets mark to +1 or -1 for a paste's start or end.
Got readSequence(int fd, int& mark) {
  char parameters[8] = {};
  std::size_t length = 0;
  for (;;) {
    unsigned char byte = 0;
    const Got got = takeByte(fd, kSequenceGapMs, byte);
    if (got != Got::kByte) {
      return got == Got::kEnded ? got : Got::kByte;  // cut short: still one key
    }
    if (byte >= 0x40 && byte <= 0x7E) {
      const std::string_view said(parameters, length);
      if (byte == '~' && (said == "200" || said == "201")) {
        mark = said == "200" ? 1 : -1;
      }
      return Got::kByte;
    }
    if (byte < 0x20 || byte > 0x3F) {
      gHeldByte = byte;
      return Got::kByte;
    }
    if (length < sizeof parameters) {
      parameters[length++] = static_cast<char>(byte);
    }
  }
}

// Reads one keystroke as Got.
Got readOneKeystroke(int fd, Keystroke& key) {
  for (;;) {
    unsigned char byte = 0;
    Got got = takeByte(fd, kForever, byte);
    if (got != Got::kByte) {
      return Got::kEnded;
    }
    key.pasted = gPasting;
    key.character = byte;
    if (byte != kEscape) {
      return got;
    }
    got = takeByte(fd, kSequenceGapMs, byte);
    if (got == Got::kEnded) {
      return got;
    }
    if (got == Got::kNothingYet || (byte != '[' && byte != 'O')) {
      if (got == Got::kByte) {
        gHeldByte = byte;  // the next key
      }
      return Got::kByte;  // the Escape key itself
    }
    int mark = 0;
    if (readSequence(fd, mark) == Got::kEnded) {
      return Got::kEnded;
    }
    if (mark == 0) {
      key.character = Keystroke::kNoCharacter;
      return Got::kByte;
    }
    gPasting = mark > 0;
  }
}

}  // namespace

bool readKeystroke(int fd, Keystroke& key) {
  return readOneKeystroke(fd, key) == Got::kByte;
}

void notePaste(bool inside) {
  gPasting = inside;
}

bool pasteOpen() {
  return gPasting;
}

}  // namespace kestrel::terminal
