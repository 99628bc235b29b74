/*
 * Measures a line's bytes one character at a time and groups the characters into clusters. Each
 * cluster gets a byte length, a cell count and a flag saying whether a terminal may draw it at
 * another width. character decides, at one byte, how many bytes make the character, whether it
 * shows in caret form, and how many cells it takes; cluster, show and promptWidth are all built on
 * it. Caret widths are the lengths of the forms, such as 2 for "^A" and 3 for "M-i".
 */
#include "terminal/line_text.h"

#include "base/utf8.h"

#include "terminal/terminal_device.h"
#include "terminal/visible_text.h"

namespace kestrel::terminal {

namespace {

constexpr std::string_view kJoiner = "\xe2\x80\x8d";  // U+200D, the zero-width joiner

bool isControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7f;
}

}  // namespace

LineText::Character LineText::character(std::string_view text, std::size_t at) const {
  Character found;
  const auto byte = static_cast<unsigned char>(text[at]);
  // An ASCII control shows in caret form in two cells, such as "^A"; any other ASCII byte takes
  // one cell.
  if (byte < 0x80) {
    found.visible = isControl(byte);
    found.columns = found.visible ? 2 : 1;
    return found;
  }
  // Outside UTF-8 every byte is one character. A byte 80 to 9F counts as a control, shown in four
  // cells, only under kC0AndC1.
  if (!utf8_) {
    found.visible = isC1(byte) && controls_ == Controls::kC0AndC1;
    found.columns = found.visible ? 4 : 1;
    return found;
  }
  // A sequence the line ends inside begins no character: what is pending
  // of a typed one is not in the line.
  const Utf8Sequence sequence = utf8Sequence(text.substr(at));
  const UserCharacter user = sequence.length > 0 && !sequence.unfinished
                                 ? userCharacter(text.substr(at, sequence.length))
                                 : UserCharacter{};
  if (user.kind != UserCharacter::Kind::kWhole) {
    found.visible = true;  // no character: the byte in caret form
    // The caret form of a byte A0 to FE takes three cells, such as "M-i" for E9; bytes 80 to 9F
    // and FF take four, such as "M-^E".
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
  // The first character always opens the cluster. A later one joins only when it has no width, or
  // when the character before it was the joiner.
  bool joined = true;  // the next character belongs to the cluster
  for (std::size_t next = at; next < text.size();) {
    const Character found = character(text, next);
    const bool marks = found.columns == 0;
    if (!joined && !marks) {
      break;
    }
    // Example: "A" and then a combining acute. A takes one cell and the mark none, so the cluster
    // is three bytes, one cell, and unsure.
    if (next != at || marks || found.columns < 0) {
      cluster.unsure = true;
    }
    // A character whose width is unknown (-1) is counted as one cell.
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
  } else {
    // A control, or a byte above 127 that begins no character; a C1 pair
    // shows by its second byte.
    appendCaretForm(out, static_cast<unsigned char>(byte < 0x80 ? byte : bytes.back()));
  }
}

void LineText::show(std::string& out, std::string_view text, std::size_t at,
                    std::size_t length) const {
  for (std::size_t next = at; next < at + length;) {
    // The text is cut at the cluster's end, so a sequence that runs past the end reads as
    // unfinished and shows byte by byte.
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
      // Tab stops every eight cells: width 5 becomes 8, and width 8 becomes 16.
      width = (width / 8 + 1) * 8;
      ++at;
    } else {
      const Character found = character(prompt, at);
      // A byte above 127 in caret form counts one cell here, the one the screen gave the prompt's
      // byte, not the three or four of its caret form.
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
