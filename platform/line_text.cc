#include "platform/line_text.h"

#include <cwchar>

namespace kestrel::terminal {

namespace {
constexpr unsigned char kDel = 0x7f;
}  // namespace

std::size_t LineText::length(std::string_view text, std::size_t at) const {
  if (!utf8_ || static_cast<unsigned char>(text[at]) < 0x80) {
    return 1;
  }
  std::mbstate_t state{};
  wchar_t character;
  const std::size_t bytes = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
  if (bytes == static_cast<std::size_t>(-2)) {
    return text.size() - at;  // a character still being typed: shown once it is whole
  }
  // Not a character (or a NUL): the byte alone is one.
  return bytes == static_cast<std::size_t>(-1) || bytes == 0 ? 1 : bytes;
}

std::size_t LineText::before(std::string_view text, std::size_t at) const {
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
      width = (width / 8 + 1) * 8;
    } else if (byte < 0x20 || byte == kDel) {
      width += 2;
    } else if (bytes == 1) {
      width += 1;
    } else {
      std::mbstate_t state{};
      wchar_t character = 0;
      std::mbrtowc(&character, text.data() + at, bytes, &state);
      const int columns = wcwidth(character);
      width += columns < 0 ? 1 : static_cast<std::size_t>(columns);
    }
    at += bytes;
  }
  return width;
}

std::size_t LineText::show(std::string& out, std::string_view text, std::size_t at) const {
  const std::size_t length = this->length(text, at);
  const std::string_view character = text.substr(at, length);
  const auto byte = static_cast<unsigned char>(character[0]);
  if (byte < 0x20 || byte == kDel) {
    out.push_back('^');
    out.push_back(static_cast<char>(byte ^ 0x40));
    return length;
  }
  if (utf8_ && byte >= 0x80) {
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t bytes = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (bytes == static_cast<std::size_t>(-2)) {
      return length;  // not whole yet: the text ends inside the character
    }
    if (bytes == length && wcwidth(wide) < 0) {
      out.push_back('?');  // a control character outside ASCII
      return length;
    }
  }
  out.append(character);
  return length;
}

}  // namespace kestrel::terminal
