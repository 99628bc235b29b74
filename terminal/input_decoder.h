// The one decoder of terminal input. A terminal sends bytes: text, line
// ends, control bytes, the escape sequences of special keys and the marks
// around a paste (bracketed paste). The decoder turns them into events for
// every reader of the program, the key reader, the line editor and a line
// read byte by byte, so that one set of rules holds wherever a byte lands:
//
// - CR, LF and CR LF are each one line end, as the record file's reader
//   takes them; the LF of a pair may come in a later read, or behind a
//   paste's end mark in the burst that follows it.
// - An Escape that nothing follows within a tenth of a second is the Escape
//   key. Terminals send a key's sequence at once, and the terminfo database
//   knows sequences of every shape after the Escape (ESC [ [ A, ESC ? p,
//   ESC F 1, ESC ! CR ...), so the rule is one of time: the bytes that come
//   within the Escape wait of each other, up to the next Escape, are one key
//   without a character. Only the keys the program uses (the arrows, Home,
//   End, Delete and their modified forms, ECMA-48's CSI and SS3 sequences)
//   end at their final byte, so that a key typed right after them counts.
//   An Escape and one printable byte alone is Alt with that key.
// - Between a paste's start and end marks every byte is text: control bytes
//   and escape sequences pass as the bytes they are, only the end mark ends
//   the paste. Bytes that follow the end mark with no pause a person makes
//   between them are pasted too, however many, so that a paste carrying an
//   end mark of its own cannot make the rest look typed.
//
// The bytes come from a ByteSource, which a test fills from a table of
// bytes and pauses and a terminal from its file.
#pragma once

#include <cstddef>
#include <string>

namespace kestrel::terminal {

/// Where the decoder's bytes come from.
class ByteSource {
 public:
  enum class Got { kByte, kNothingYet, kClosed };
  static constexpr int kForever = -1;

  virtual ~ByteSource() = default;
  /// The next byte, waiting at most waitMs milliseconds for it (kForever:
  /// as long as it takes); kNothingYet when the wait ran out, kClosed when
  /// no byte will come any more.
  virtual Got read(int waitMs, unsigned char& byte) = 0;
};

/// The special keys the decoder names.
enum class NamedKey {
  kNone,
  kEscape,  // the Escape key alone
  kAlt,     // Escape and one printable byte together: Alt with that key
  kUp,
  kDown,
  kLeft,
  kRight,
  kWordLeft,   // Left with Ctrl or Alt
  kWordRight,  // Right with Ctrl or Alt
  kHome,
  kEnd,
  kDelete,
  kDeleteWord,  // Delete with Ctrl or Alt
  kOther,       // any other sequence, whole or cut short
};

struct InputEvent {
  enum class Kind {
    kByte,        // a byte of text or a control byte
    kLineEnd,     // CR, LF or CR LF
    kKey,         // a named key, which has no character
    kPasteStart,  // a paste begins
    kPasteEnd,    // a paste and its burst are over
    kClosed,      // the input is gone
  };
  Kind kind = Kind::kClosed;
  unsigned char byte = 0;  // kByte's byte, kLineEnd's first byte, kAlt's key
  NamedKey key = NamedKey::kNone;
  bool pasted = false;  // the event came inside a paste or its burst
};

class InputDecoder {
 public:
  /// How long the bytes of one key's sequence may lie apart; an Escape that
  /// nothing follows within it is the Escape key.
  static constexpr int kSequenceGapMs = 100;
  /// The pause that ends the burst behind a paste's end mark: shorter than
  /// a person pauses after a paste, longer than a terminal or a multiplexer
  /// stalls in the middle of one on a busy machine.
  static constexpr int kBurstGapMs = 100;

  /// escapes: the source is a terminal, whose escape sequences and paste
  /// marks mean keys; otherwise (a file, a pipe) only the line ends do.
  explicit InputDecoder(bool escapes = true) : escapes_(escapes) {}

  /// Decodes the next event, reading as many bytes as it needs.
  InputEvent next(ByteSource& source);
  /// True when a byte comes within so many milliseconds, or one read ahead
  /// is there; it is kept for the next event.
  bool moreWithin(ByteSource& source, int waitMs);
  /// True between a paste's start mark and the end of its burst.
  bool pasting() const { return state_ != State::kTyped; }

 private:
  enum class State { kTyped, kPasting, kBurst };

  // The next byte: the held ones first, then the source's.
  ByteSource::Got take(ByteSource& source, int waitMs, unsigned char& byte);
  // Puts bytes back in front of the held ones, to be decoded again.
  void putBack(const std::string& bytes) { held_ = bytes + held_; }
  // The key that begins with the Escape just read, or a paste's mark.
  InputEvent key(ByteSource& source);
  // The rest of a key's bytes: those that come within the Escape wait, up to
  // the next Escape; true when there was any.
  bool takeRest(ByteSource& source);
  // The rest of a sequence after ESC "[" (csi) or ESC "O": its key; paused
  // is set when a pause or the end cut it short.
  InputEvent sequence(ByteSource& source, bool csi, bool& paused);
  // After an Escape inside a paste: true when the paste's end mark follows,
  // else the bytes read are held, to come as text after the Escape.
  bool endMarkFollows(ByteSource& source);
  InputEvent event(InputEvent::Kind kind, unsigned char byte = 0) const;

  bool escapes_;
  State state_ = State::kTyped;
  std::string held_;      // bytes read ahead, decoded before the source's next (a few at most)
  bool afterCr_ = false;  // the last event was a line end at a CR
};

}  // namespace kestrel::terminal
