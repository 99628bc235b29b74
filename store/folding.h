// Folding for comparisons: bytes above 128 become the decimal digits of the
// code of their lower-case version, which the user teaches once per byte.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kestrel {

/// The learned lower-case codes of bytes, and the way to learn one more.
struct CasePairs {
  /// Byte to the code of its lower-case version, as learned so far.
  const std::map<unsigned char, std::uint32_t>& codes;
  /// Teaches a byte above 128 not in codes: when it returns, codes holds it.
  std::function<void(unsigned char)> learn;
};

/// True for the bytes that folding replaces: 129 to 255.
inline bool isSpecialByte(char c) {
  return static_cast<unsigned char>(c) > 128;
}

/// The text with every byte from 129 to 255 replaced by the digits of its
/// learned code. A byte not learned yet is taught through pairs.learn first,
/// in the order of first occurrence.
std::string foldSpecialCharacters(std::string_view text, const CasePairs& pairs);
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
