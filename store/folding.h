// Folding for comparisons: bytes above 128 become the decimal digits of the
// code of their lower-case version, which the user teaches once per byte.
// Where the console's characters may take several bytes (UTF-8, the
// double-byte code pages), a whole character above ASCII is folded by the
// system instead, to the UTF-8 of its lower-case version: nothing is asked,
// and the bytes it gives are all above 127, so that it never equals ASCII
// text and is found only as a whole. A byte in no whole character is folded
// by its learned code, as every byte above 128 is on a single-byte console.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "terminal/console_encoding.h"

namespace kestrel {

/// The learned lower-case codes of bytes, and the way to learn one more.
struct CasePairs {
  /// Byte to the code of its lower-case version, as learned so far.
  const std::map<unsigned char, std::uint32_t>& codes;
  /// Teaches a byte above 128 not in codes: when it returns, codes holds it.
  std::function<void(unsigned char)> learn;
  /// The console's encoding; none, or one of a byte a character, folds every
  /// byte above 128 by its learned code.
  const ConsoleEncoding* encoding = nullptr;
};

/// The encoding whose whole characters the system folds: pairs.encoding where
/// it is multi-byte, else nullptr.
inline const ConsoleEncoding* wholeCharacters(const CasePairs& pairs) {
  return pairs.encoding != nullptr && pairs.encoding->multiByte() ? pairs.encoding : nullptr;
}

/// True for the bytes that folding replaces: 129 to 255.
inline bool isSpecialByte(char c) {
  return static_cast<unsigned char>(c) > 128;
}

/// The text with every byte from 129 to 255 replaced by the digits of its
/// learned code, or with the whole character it starts folded by the system
/// (wholeCharacters). A byte not learned yet is taught through pairs.learn
/// first, in the order of first occurrence.
std::string foldSpecialCharacters(std::string_view text, const CasePairs& pairs);
/// Whether folding the text takes a byte above 128 by its learned code for
/// which test(byte) answers true; test is asked about each such byte in order
/// until it does.
template <class Test>
bool anyByteFoldedByCode(std::string_view text, const CasePairs& pairs, Test test) {
  const ConsoleEncoding* characters = wholeCharacters(pairs);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) <= 128) {
      continue;
    }
    if (characters != nullptr) {
      if (const std::size_t length = characters->characterLength(text.substr(at)); length > 0) {
        at += length - 1;
        continue;
      }
    }
    if (test(static_cast<unsigned char>(text[at]))) {
      return true;
    }
  }
  return false;
}
/// The text with "A" to "Z" lowered; every other byte, 127 and 128 included, kept.
std::string lowerAscii(std::string text);
/// The byte with "A" to "Z" lowered.
inline char lowerAsciiByte(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
/// True for the whitespace bytes 9 to 13 and 32.
inline bool isWhitespaceByte(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
/// The text without the whitespace bytes 9 to 13 and 32 at either end.
std::string_view stripWhitespace(std::string_view text);

/// The comparison form of a field for the duplicate check: folded, stripped
/// of surrounding whitespace, ASCII letters lowered.
std::string normalizeField(std::string_view text, const CasePairs& pairs);
/// The comparison form of a keyword or a field for the search: folded, ASCII
/// letters lowered; spaces are kept.
std::string searchForm(std::string_view text, const CasePairs& pairs);

}  // namespace kestrel
