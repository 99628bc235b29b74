#include "terminal/line_text.h"

#include "platform/terminal_device.h"
#include "terminal/visible_text.h"

namespace kestrel::terminal {

namespace {

constexpr std::string_view kJoiner = "\xe2\x80\x8d";  // U+200D, the zero-width joiner

bool isControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7f;
}

// The caret form of a byte above 127, as cat -v shows it: "M-" and the form
// of the byte without its high bit.
void appendMeta(std::string& out, unsigned char byte) {
  out.append("M-");
  const auto low = static_cast<unsigned char>(byte & 0x7f);
  if (isControl(low)) {
    out.push_back('^');
    out.push_back(low == 0x7f ? '?' : static_cast<char>(low + 0x40));
  } else {
    out.push_back(static_cast<char>(low));
  }
}

// The well-formed UTF-8 sequence a text begins with, its first byte above
// 127: its length, or 0 when the bytes begin none; unfinished when the text
// ends inside one that may still be well-formed. The system's decoder is not
// asked, as some take sequences of five and six bytes and values beyond
// U+10FFFF, which a terminal shows otherwise or not at all.
struct Sequence {
  std::size_t length = 0;
  bool unfinished = false;
};

Sequence utf8Sequence(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the second byte's range
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    low = lead == 0xe0 ? 0xa0 : 0x80;   // no overlong form
    high = lead == 0xed ? 0x9f : 0xbf;  // no surrogate
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    low = lead == 0xf0 ? 0x90 : 0x80;
    high = lead == 0xf4 ? 0x8f : 0xbf;  // nothing beyond U+10FFFF
  } else {
    return {};
  }
  for (std::size_t at = 1; at < length; ++at) {
    if (at == text.size()) {
      return {text.size(), true};
    }
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < (at == 1 ? low : 0x80) || byte > (at == 1 ? high : 0xbf)) {
      return {};
    }
  }
  return {length, false};
}

}  // namespace

LineText::Character LineText::character(std::string_view text, std::size_t at) const {
  Character found;
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    found.visible = isControl(byte);
    found.columns = found.visible ? 2 : 1;
    return found;
  }
  if (!utf8_) {
    found.visible = isC1(byte) && controls_ == Controls::kC0AndC1;
    found.columns = found.visible ? 4 : 1;
    return found;
  }
  // A sequence the line ends inside begins no character: what is pending
  // of a typed one is not in the line.
  const Sequence sequence = utf8Sequence(text.substr(at));
  const UserCharacter user = sequence.length > 0 && !sequence.unfinished
                                 ? userCharacter(text.substr(at, sequence.length))
                                 : UserCharacter{};
  if (user.kind != UserCharacter::Kind::kWhole) {
    found.visible = true;  // no character: the byte in caret form
    found.columns = byte >= 0xa0 && byte != 0xff ? 3 : 4;
  } else if (sequence.length == 2 && byte == 0xc2 &&
             isC1(static_cast<unsigned char>(text[at + 1]))) {
    found.length = 2;  // a C1 control
    found.visible = true;
    found.columns = 4;
  } else {
    found.length = sequence.length;
    found.columns = user.columns;
  }
  return found;
}

LineText::Cluster LineText::cluster(std::string_view text, std::size_t at) const {
  Cluster cluster;
  bool joined = true;  // the next character belongs to the cluster
  for (std::size_t next = at; next < text.size();) {
    const Character found = character(text, next);
    const bool marks = found.columns == 0;
    if (!joined && !marks) {
      break;
    }
    if (next != at || marks || found.columns < 0) {
      cluster.unsure = true;
    }
    cluster.columns += found.columns > 0   ? static_cast<std::size_t>(found.columns)
                       : found.columns < 0 ? 1
                                           : 0;
    joined = text.substr(next, found.length) == kJoiner;
    next += found.length;
    cluster.length = next - at;
  }
  return cluster;
}

void LineText::showCharacter(std::string& out, std::string_view bytes,
                             const Character& character) const {
  const auto byte = static_cast<unsigned char>(bytes[0]);
  if (!character.visible) {
    out.append(bytes);
  } else if (byte < 0x80) {
    out.push_back('^');
    out.push_back(byte == 0x7f ? '?' : static_cast<char>(byte + 0x40));
  } else {
    appendMeta(out, static_cast<unsigned char>(bytes.back()));
  }
}

void LineText::show(std::string& out, std::string_view text, std::size_t at,
                    std::size_t length) const {
  for (std::size_t next = at; next < at + length;) {
    const Character found = character(text.substr(0, at + length), next);
    showCharacter(out, text.substr(next, found.length), found);
    next += found.length;
  }
}

std::size_t LineText::promptWidth(std::string_view prompt) const {
  std::size_t width = 0;
  for (std::size_t at = 0; at < prompt.size();) {
    const auto byte = static_cast<unsigned char>(prompt[at]);
    if (byte == '\r') {
      width = 0;
      ++at;
    } else if (byte == '\t') {
      width = (width / 8 + 1) * 8;
      ++at;
    } else {
      const Character found = character(prompt, at);
      width += found.visible && byte >= 0x80 ? 1
               : found.columns < 0           ? 1
                                             : static_cast<std::size_t>(found.columns);
      at += found.length;
    }
  }
  return width;
}

bool LineText::unfinished(std::string_view bytes) const {
  return utf8_ && !bytes.empty() && static_cast<unsigned char>(bytes[0]) >= 0x80 &&
         utf8Sequence(bytes).unfinished;
}

}  // namespace kestrel::terminal
