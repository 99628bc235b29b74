/*
 * Shows control bytes in caret form. appendCaretForm turns one byte into "^X", or into "M-" plus
 * the form of its low seven bits. VisibleText::append walks the text and passes tabs, line ends
 * and printable bytes. On a UTF-8 terminal it copies each well-formed character whole, except a C2
 * pair that encodes a C1 control.
 */
#include "terminal/visible_text.h"

#include "base/utf8.h"

namespace kestrel::terminal {

namespace {

void appendCaret(std::string& out, unsigned char control) {
  out.push_back('^');
  // Adding 0x40 maps 0x1B to '['.
  out.push_back(control == 0x7F ? '?' : static_cast<char>(control + 0x40));
}

}  // namespace

void appendCaretForm(std::string& out, unsigned char byte) {
  if (byte < 0x80) {
    appendCaret(out, byte);
    return;
  }
  out.append("M-");
  const auto low = static_cast<unsigned char>(byte & 0x7F);
  // For 9B the low bits are 1B, giving "M-^[".
  if (low < 0x20 || low == 0x7F) {
    appendCaret(out, low);
  } else {
    out.push_back(static_cast<char>(low));
  }
}

void VisibleText::append(std::string& out, std::string_view text) const {
  if (controls_ == Controls::kNone) {
    out.append(text);
    return;
  }
  const bool utf8 = controls_ == Controls::kC0AndUtf8C1;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) {
      appendCaretForm(out, byte);
    } else if (byte < 0x80 || !utf8) {
      if (isC1(byte) && controls_ == Controls::kC0AndC1) {
        appendCaretForm(out, byte);
      } else {
        out.push_back(static_cast<char>(byte));
      }
    } else if (const std::size_t length = utf8CharacterLength(text.substr(i)); length == 0) {
      appendCaretForm(out, byte);  // begins no character
    } else {
      // A well-formed C2 lead spans two bytes, so text[i + 1] exists.
      if (byte == 0xC2 && isC1(static_cast<unsigned char>(text[i + 1]))) {
        appendCaretForm(out, static_cast<unsigned char>(text[i + 1]));  // a C1 control
      } else {
        out.append(text.substr(i, length));
      }
      i += length;
      continue;
    }
    ++i;
  }
}

}  // namespace kestrel::terminal
