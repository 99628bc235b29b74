#include "terminal/input_decoder.h"

#include <algorithm>
#include <string_view>

#include "terminal/paste_marks.h"

namespace kestrel::terminal {

namespace {

constexpr unsigned char kEscape = 0x1b;
// What follows the Escape of a paste's end mark.
constexpr std::string_view kPasteEndRest = kPasteEndMark.substr(1);
// The parameters of the marks, CSI sequences ending in '~'.
constexpr std::string_view kStartParameters = kPasteStartMark.substr(2, kPasteStartMark.size() - 3);
constexpr std::string_view kEndParameters = kPasteEndMark.substr(2, kPasteEndMark.size() - 3);

using Kind = InputEvent::Kind;

// The key of a CSI or SS3 sequence by its parameters and final byte, as
// xterm and its kin, the Linux console, tmux, screen and rxvt send them. A
// second parameter is the modifiers plus one: Shift 1, Alt 2, Ctrl 4.
NamedKey keyOf(std::string_view parameters, unsigned char final) {
  std::string_view first = parameters.substr(0, parameters.find(';'));
  int modifiers = 0;
  if (const std::size_t semicolon = parameters.find(';'); semicolon != std::string_view::npos) {
    for (char digit : parameters.substr(semicolon + 1)) {
      if (digit < '0' || digit > '9') {
        break;
      }
      modifiers = std::min(modifiers * 10 + (digit - '0'), 1000);  // only its low bits count
    }
    modifiers = modifiers > 0 ? modifiers - 1 : 0;
  }
  const bool byWord = (modifiers & 6) != 0;  // Alt or Ctrl
  switch (final) {
    case 'A':
      return NamedKey::kUp;
    case 'B':
      return NamedKey::kDown;
    case 'C':
      return byWord ? NamedKey::kWordRight : NamedKey::kRight;
    case 'D':
      return byWord ? NamedKey::kWordLeft : NamedKey::kLeft;
    case 'H':
      return NamedKey::kHome;
    case 'F':
      return NamedKey::kEnd;
    case 'c':  // rxvt's Ctrl+Right and Ctrl+Left
      return NamedKey::kWordRight;
    case 'd':
      return NamedKey::kWordLeft;
    case '~':
    case '^':  // rxvt's Ctrl with the keys of the editing pad
      if (first == "1" || first == "7") {
        return NamedKey::kHome;
      }
      if (first == "4" || first == "8") {
        return NamedKey::kEnd;
      }
      if (first == "3") {
        return byWord || final == '^' ? NamedKey::kDeleteWord : NamedKey::kDelete;
      }
      return NamedKey::kOther;
    default:
      return NamedKey::kOther;
  }
}

}  // namespace

ByteSource::Got InputDecoder::take(ByteSource& source, int waitMs, unsigned char& byte) {
  if (!held_.empty()) {
    byte = static_cast<unsigned char>(held_.front());
    held_.erase(0, 1);
    return ByteSource::Got::kByte;
  }
  return source.read(waitMs, byte);
}

bool InputDecoder::moreWithin(ByteSource& source, int waitMs) {
  unsigned char byte = 0;
  if (!held_.empty()) {
    return true;
  }
  if (source.read(waitMs, byte) != ByteSource::Got::kByte) {
    return false;
  }
  held_.push_back(static_cast<char>(byte));
  return true;
}

InputEvent InputDecoder::event(Kind kind, unsigned char byte) const {
  InputEvent made;
  made.kind = kind;
  made.byte = byte;
  made.pasted = state_ != State::kTyped;
  return made;
}

InputEvent InputDecoder::next(ByteSource& source) {
  for (;;) {
    unsigned char byte = 0;
    const int waitMs = state_ == State::kBurst ? kBurstGapMs : ByteSource::kForever;
    const ByteSource::Got got = take(source, waitMs, byte);
    if (got == ByteSource::Got::kNothingYet) {
      if (state_ == State::kBurst) {
        state_ = State::kTyped;  // a pause: the burst of the paste's end is over
        afterCr_ = false;        // a typed LF is a key of its own
        return event(Kind::kPasteEnd);
      }
      continue;
    }
    if (got == ByteSource::Got::kClosed) {
      if (state_ != State::kTyped) {
        state_ = State::kTyped;  // the input ends inside a paste
        return event(Kind::kPasteEnd);
      }
      return event(Kind::kClosed);
    }
    const bool pairsWithCr = afterCr_ && byte == '\n';
    const bool wasAfterCr = afterCr_;
    afterCr_ = false;
    if (pairsWithCr) {
      continue;  // the LF of a CR LF, one line end with the CR
    }
    if (byte == '\r' || byte == '\n') {
      afterCr_ = byte == '\r';
      return event(Kind::kLineEnd, byte);
    }
    if (byte != kEscape || !escapes_) {
      return event(Kind::kByte, byte);
    }
    if (state_ != State::kTyped) {
      if (endMarkFollows(source)) {
        state_ = State::kBurst;
        afterCr_ = wasAfterCr;  // the mark is no text: a CR before it pairs with an LF after it
        continue;
      }
      return event(Kind::kByte, byte);  // pasted text, escape and all
    }
    const InputEvent decoded = key(source);
    if (decoded.kind == Kind::kPasteEnd) {
      continue;  // the end of no paste: nothing
    }
    return decoded;
  }
}

InputEvent InputDecoder::key(ByteSource& source) {
  InputEvent key = event(Kind::kKey);
  key.key = NamedKey::kEscape;
  unsigned char after = 0;
  if (take(source, kSequenceGapMs, after) != ByteSource::Got::kByte) {
    return key;  // Escape alone
  }
  if (after == '[' || after == 'O') {
    bool paused = false;
    const InputEvent decoded = sequence(source, after == '[', paused);
    if (paused || decoded.kind != Kind::kKey || decoded.key != NamedKey::kOther) {
      return decoded;  // cut short, a paste's mark, or a key the program uses: no more bytes
    }
    key.key = NamedKey::kOther;
  } else if (after == kEscape) {
    // Alt with a key that sends a sequence of its own, as rxvt sends it.
    const InputEvent inner = this->key(source);
    if (inner.kind != Kind::kKey) {
      return inner;
    }
    key.key = inner.key == NamedKey::kLeft || inner.key == NamedKey::kWordLeft ? NamedKey::kWordLeft
              : inner.key == NamedKey::kRight || inner.key == NamedKey::kWordRight
                  ? NamedKey::kWordRight
                  : NamedKey::kOther;
    return key;
  } else {
    key.key = after >= 0x20 && after < 0x7f ? NamedKey::kAlt : NamedKey::kOther;
    key.byte = after;
  }
  if (takeRest(source)) {
    key.key = NamedKey::kOther;  // more than Alt with one key: some terminal's key
    key.byte = 0;
  }
  return key;
}

bool InputDecoder::takeRest(ByteSource& source) {
  bool took = false;
  for (;;) {
    unsigned char byte = 0;
    if (take(source, kSequenceGapMs, byte) != ByteSource::Got::kByte) {
      return took;
    }
    if (byte == kEscape) {
      putBack(std::string(1, static_cast<char>(byte)));  // the next key's
      return took;
    }
    took = true;
  }
}

InputEvent InputDecoder::sequence(ByteSource& source, bool csi, bool& paused) {
  std::string parameters;
  InputEvent key = event(Kind::kKey);
  key.key = NamedKey::kOther;
  for (;;) {
    unsigned char byte = 0;
    if (take(source, kSequenceGapMs, byte) != ByteSource::Got::kByte) {
      paused = true;
      return key;  // cut short by a pause or the end: still one key
    }
    if (byte >= 0x40 && byte <= 0x7e) {
      if (csi && byte == '~' && (parameters == kStartParameters || parameters == kEndParameters)) {
        const bool start = parameters == kStartParameters;
        state_ = start ? State::kPasting : State::kTyped;
        return event(start ? Kind::kPasteStart : Kind::kPasteEnd);
      }
      key.key = keyOf(parameters, byte);
      return key;
    }
    if (byte < 0x20 || byte > 0x3f) {
      putBack(std::string(1, static_cast<char>(byte)));  // no byte of a sequence: the rest's
      return key;
    }
    if (parameters.size() < 16) {
      parameters.push_back(static_cast<char>(byte));
    }
  }
}

bool InputDecoder::endMarkFollows(ByteSource& source) {
  std::string read;
  while (read.size() < kPasteEndRest.size()) {
    unsigned char byte = 0;
    if (take(source, kSequenceGapMs, byte) != ByteSource::Got::kByte) {
      break;
    }
    read.push_back(static_cast<char>(byte));
    if (byte != static_cast<unsigned char>(kPasteEndRest[read.size() - 1])) {
      break;
    }
  }
  if (read == kPasteEndRest) {
    return true;
  }
  putBack(read);
  return false;
}

}  // namespace kestrel::terminal
