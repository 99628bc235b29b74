// UTF-8 as RFC 3629 defines it: a character is one to four bytes, its first
// byte telling how many, each later one 80 to BF, with neither an overlong
// form (C0, C1, E0 80-9F, F0 80-8F), a surrogate (ED A0-BF) nor a code point
// past U+10FFFF (F4 90 on, F5-FF). Any other byte above 127 begins no
// character: a terminal would show it as a stand-in of its own, or wait for
// bytes that never come, so the program shows it in its visible form.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrel {

/// The well-formed UTF-8 character a text begins with: its bytes, or 0 when
/// the text begins with none; unfinished when the text ends inside one that
/// may still be well-formed once its other bytes come.
struct Utf8Sequence {
  std::size_t length = 0;
  bool unfinished = false;
};

inline Utf8Sequence utf8Sequence(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    return {1, false};
  }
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
    low = lead == 0xf0 ? 0x90 : 0x80;   // no overlong form
    high = lead == 0xf4 ? 0x8f : 0xbf;  // nothing beyond U+10FFFF
  } else {
    return {};
  }
  for (std::size_t at = 1; at < length; ++at) {
    if (at == text.size()) {
      return {0, true};
    }
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < (at == 1 ? low : 0x80) || byte > (at == 1 ? high : 0xbf)) {
      return {};
    }
  }
  return {length, false};
}

/// The bytes of the well-formed UTF-8 character the text begins with; 0 when
/// it begins with none, or with one the text ends inside.
inline std::size_t utf8CharacterLength(std::string_view text) {
  return utf8Sequence(text).length;
}

}  // namespace kestrel
