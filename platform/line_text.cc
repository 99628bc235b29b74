/*
 * Measures and shows the characters of a line kept as bytes. length decides where each character
 * ends, by the thread's locale through mbrtowc. before, width and show all build on it. visible
 * gives a character's caret form, or nothing when the character shows as itself.
 */
#include "platform/line_text.h"

#include <cwchar>

#include "platform/visible_text.h"

namespace kestrel::terminal {

namespace {
constexpr unsigned char kC2 = 0xC2;
bool isC1(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F;
}
}  // namespace

std::size_t LineText::length(std::string_view text, std::size_t at) const {
  const auto first = static_cast<unsigned char>(text[at]);
  // Outside a UTF-8 locale, with these controls, 0xC2 followed by a byte from 0x80 to 0x9F is one
  // two-byte control.
  if (!utf8_ && controls_ == Controls::kC0AndUtf8C1 && first == kC2 && at + 1 < text.size() &&
      isC1(static_cast<unsigned char>(text[at + 1]))) {
    return 2;  // a UTF-8 C1 control, shown as one
  }
  if (!utf8_ || first < 0x80) {
    return 1;
  }
  std::mbstate_t state{};
  wchar_t character;
  const std::size_t bytes = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
  if (bytes == static_cast<std::size_t>(-2)) {
    // mbrtowc's -2 means the text ends inside a character, so the rest of the text is measured as
    // one unit.
    return text.size() - at;  // a character still being typed: shown once it is whole
  }
  // Not a character (or a NUL): the byte alone is one.
  return bytes == static_cast<std::size_t>(-1) || bytes == 0 ? 1 : bytes;
}

std::size_t LineText::before(std::string_view text, std::size_t at) const {
  // Tries lengths 4 down to 2, cutting the text at at so no character reaches past it. For
  // example, a two-byte "é" ending at at gives length 2 at at-2, so the answer is at-2.
  for (std::size_t back = 4; back > 1; --back) {
    if (back <= at && length(text.substr(0, at), at - back) == back) {
      return at - back;
    }
  }
  return at - 1;
}

std::size_t LineText::width(std::string_view text, bool prompt) const {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t bytes = length(text, at);
    const auto byte = static_cast<unsigned char>(text[at]);
    if (prompt && byte == '\r') {
      width = 0;
    } else if (prompt && byte == '\t') {
      // Tab stops every 8 columns: a width of 3 becomes 8, and a width of 8 becomes 16.
      width = (width / 8 + 1) * 8;
    } else if (const std::string shown = visible(text.substr(at, bytes)); !shown.empty()) {
      width += shown.size();
    } else if (bytes == 1) {
      width += 1;
    } else {
      std::mbstate_t state{};
      wchar_t character = 0;
      std::mbrtowc(&character, text.data() + at, bytes, &state);
      const int columns = wcwidth(character);
      // wcwidth is negative for an unprintable character, which is then counted as one column.
      width += columns < 0 ? 1 : static_cast<std::size_t>(columns);
    }
    at += bytes;
  }
  return width;
}

std::string LineText::visible(std::string_view character) const {
  if (character == "\t") {
    return "^I";
  }
  std::string shown;
  VisibleText(controls_).append(shown, character);
  return shown == character ? std::string() : shown;
}

std::size_t LineText::show(std::string& out, std::string_view text, std::size_t at) const {
  const std::size_t length = this->length(text, at);
  const std::string_view character = text.substr(at, length);
  if (utf8_ && static_cast<unsigned char>(character[0]) >= 0x80) {
    std::mbstate_t state{};
    wchar_t wide = 0;
    if (std::mbrtowc(&wide, text.data() + at, text.size() - at, &state) ==
        static_cast<std::size_t>(-2)) {
      return length;  // not whole yet: the text ends inside the character
    }
  }
  const std::string shown = visible(character);
  // The length is returned even when nothing is appended, so a caller's loop still advances.
  out.append(shown.empty() ? character : std::string_view(shown));
  return length;
}

}  // namespace kestrel::terminal
