#include "platform/line_keys.h"

#include <string>

namespace kestrel::terminal {

namespace {

constexpr unsigned char kEscape = 0x1b;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kDel = 0x7f;

struct ControlKey {
  unsigned char byte;
  LineKey key;
};

// Ctrl+A/E home and end, Ctrl+B/F left and right, Ctrl+P/N up and down,
// Ctrl+K, Ctrl+U and Ctrl+W kill, as in the shells' editors.
constexpr ControlKey kControlKeys[] = {
    {0x01, LineKey::kHome},      {0x05, LineKey::kEnd},
    {0x02, LineKey::kLeft},      {0x06, LineKey::kRight},
    {0x10, LineKey::kUp},        {0x0e, LineKey::kDown},
    {0x0b, LineKey::kKillToEnd}, {0x15, LineKey::kKillToStart},
    {0x17, LineKey::kKillWord},  {kBackspace, LineKey::kBackspace},
    {kDel, LineKey::kBackspace},
};

struct SequenceKey {
  const char* parameters;  // for the final byte "~"; nullptr: any, for the others
  char final;
  LineKey key;
};

// The sequences of xterm and its kin, the Linux console, tmux and screen;
// parameters such as the modifiers of Ctrl+Left do not change the key.
constexpr SequenceKey kSequenceKeys[] = {
    {nullptr, 'A', LineKey::kUp},     {nullptr, 'B', LineKey::kDown},
    {nullptr, 'C', LineKey::kRight},  {nullptr, 'D', LineKey::kLeft},
    {nullptr, 'H', LineKey::kHome},   {nullptr, 'F', LineKey::kEnd},
    {"1", '~', LineKey::kHome},       {"7", '~', LineKey::kHome},
    {"4", '~', LineKey::kEnd},        {"8", '~', LineKey::kEnd},
    {"3", '~', LineKey::kDelete},     {"200", '~', LineKey::kPasteStart},
    {"201", '~', LineKey::kPasteEnd},
};

// The rest of a sequence after its Escape and its "[" (a CSI) or "O" (SS3).
LineInput readSequence(const std::function<bool(unsigned char&)>& readByte, bool controlSequence) {
  unsigned char byte;
  std::string parameters;
  for (;;) {
    if (!readByte(byte)) {
      return {LineKey::kClosed};
    }
    if (byte >= 0x40 && byte <= 0x7e) {
      break;  // the final byte
    }
    if (byte < 0x20 || !controlSequence) {
      return {LineKey::kIgnored};  // broken off
    }
    if (parameters.size() < 16) {
      parameters.push_back(static_cast<char>(byte));
    }
  }
  for (const SequenceKey& known : kSequenceKeys) {
    if (known.final == static_cast<char>(byte) &&
        (known.parameters == nullptr || parameters == known.parameters)) {
      return {known.key};
    }
  }
  return {LineKey::kIgnored};
}

}  // namespace

LineInput readLineKey(const std::function<bool(unsigned char&)>& readByte, const TerminalKeys& keys,
                      bool insidePaste) {
  unsigned char byte;
  if (!readByte(byte)) {
    return {LineKey::kClosed};
  }
  // Escape and a byte that starts no sequence are two keys: the Escape,
  // which the editor has no use for, and the byte.
  while (byte == kEscape) {
    if (!readByte(byte)) {
      return {LineKey::kClosed};
    }
    if (byte == '[' || byte == 'O') {
      const LineInput input = readSequence(readByte, byte == '[');
      const bool counts = input.key == LineKey::kPasteEnd || input.key == LineKey::kClosed;
      return insidePaste && !counts ? LineInput{LineKey::kIgnored} : input;
    }
  }
  if (byte == '\r' || byte == '\n') {
    return {LineKey::kEnter, byte};
  }
  if (insidePaste) {
    return {LineKey::kByte, byte};  // pasted text is text, whatever its bytes
  }
  // The terminal's own keys first: its erase key may be Ctrl+H or DEL.
  const ControlKey terminalKeys[] = {{keys.erase, LineKey::kBackspace},
                                     {keys.endOfFile, LineKey::kEndOfInput},
                                     {keys.kill, LineKey::kKillToStart},
                                     {keys.wordErase, LineKey::kKillWord}};
  for (const ControlKey& control : terminalKeys) {
    if (control.byte != 0 && control.byte == byte) {
      return {control.key};
    }
  }
  for (const ControlKey& control : kControlKeys) {
    if (control.byte == byte) {
      return {control.key};
    }
  }
  return {LineKey::kByte, byte};
}

}  // namespace kestrel::terminal
