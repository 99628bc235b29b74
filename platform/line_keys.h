// The keys of the terminal's line editor: the bytes a terminal sends for a
// key, read one at a time, and what they mean to the editor.
#pragma once

#include <functional>

namespace kestrel::terminal {

enum class LineKey {
  kByte,  // a byte to insert
  kEnter,
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kUp,
  kDown,
  kKillToEnd,
  kKillToStart,
  kKillWord,
  kEndOfInput,  // the terminal's end-of-file key
  kPasteStart,
  kPasteEnd,
  kIgnored,  // a key the editor has no use for
  kClosed,   // the input is gone
};

struct LineInput {
  LineKey key;
  unsigned char byte = 0;  // the byte of kByte, and which line end kEnter was
};

/// The editing keys the terminal is set to (0 where one is switched off);
/// they count besides the usual ones.
struct TerminalKeys {
  unsigned char erase = 0;
  unsigned char kill = 0;
  unsigned char wordErase = 0;
  unsigned char endOfFile = 0;
};

/// Reads one key through readByte, false once the input is gone: a line end,
/// a control key, a whole escape sequence (CSI or SS3, up to its final byte),
/// or a byte to insert. Inside a bracketed paste every byte but the line ends
/// is text and every sequence but the paste's end is dropped.
LineInput readLineKey(const std::function<bool(unsigned char&)>& readByte, const TerminalKeys& keys,
                      bool insidePaste);

}  // namespace kestrel::terminal
