#include "terminal/line_text.h"

#include "platform/terminal_device.h"
#include "terminal/visible_text.h"

namespace kestrel::terminal {

namespace {
constexpr unsigned char kC2 = 0xC2;
bool isC1(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F;
}
}  // namespace

std::size_t LineText::length(std::string_view text, std::size_t at) const {
  const auto first = static_cast<unsigned char>(text[at]);
  if (!utf8_ && controls_ == Controls::kC0AndUtf8C1 && first == kC2 && at + 1 < text.size() &&
      isC1(static_cast<unsigned char>(text[at + 1]))) {
    return 2;  // a UTF-8 C1 control, shown as one
  }
  if (!utf8_ || first < 0x80) {
    return 1;
  }
  const UserCharacter character = userCharacter(text.substr(at));
  if (character.kind == UserCharacter::Kind::kUnfinished) {
    return text.size() - at;  // a character still being typed: shown once it is whole
  }
  return character.length;  // not a character: the byte alone is one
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
    } else if (const std::string shown = visible(text.substr(at, bytes)); !shown.empty()) {
      width += shown.size();
    } else if (bytes == 1) {
      width += 1;
    } else {
      const int columns = userCharacter(text.substr(at, bytes)).columns;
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
  if (utf8_ && static_cast<unsigned char>(character[0]) >= 0x80 &&
      userCharacter(text.substr(at)).kind == UserCharacter::Kind::kUnfinished) {
    return length;  // not whole yet: the text ends inside the character
  }
  const std::string shown = visible(character);
  out.append(shown.empty() ? character : std::string_view(shown));
  return length;
}

}  // namespace kestrel::terminal
