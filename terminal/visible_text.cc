#include "terminal/visible_text.h"

namespace kestrel::terminal {

namespace {

void appendCaret(std::string& out, unsigned char control) {
  out.push_back('^');
  out.push_back(control == 0x7F ? '?' : static_cast<char>(control + 0x40));
}

}  // namespace

void VisibleText::append(std::string& out, std::string_view text) {
  if (controls_ == Controls::kNone) {
    out.append(text);
    return;
  }
  const bool utf8 = controls_ == Controls::kC0AndUtf8C1;
  bool afterC2 = afterC2_;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) {
      appendCaret(out, byte);
    } else if (utf8 && byte == 0xC2 && i + 1 < text.size() &&
               isC1(static_cast<unsigned char>(text[i + 1]))) {
      afterC2 = true;
      continue;  // the pair is shown by its second byte
    } else if (isC1(byte) && (controls_ == Controls::kC0AndC1 || (utf8 && afterC2))) {
      out.append("M-");
      appendCaret(out, static_cast<unsigned char>(byte - 0x80));
    } else {
      out.push_back(static_cast<char>(byte));
    }
    afterC2 = utf8 && byte == 0xC2;
  }
  afterC2_ = afterC2;
}

}  // namespace kestrel::terminal
