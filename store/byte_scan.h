// Scanning bytes eight at a time: a word of eight bytes is tested for a byte
// value at once, and the result marks each matching byte with its high bit.
// Byte k of the text is byte k of the word (bits 8k to 8k+7).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrel {

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080u;

/// The eight bytes at data, or the available ones followed by zero bytes.
inline std::uint64_t loadWord(const char* data, std::size_t available) {
  std::uint64_t word = 0;
  if (available >= 8) {
    std::memcpy(&word, data, 8);  // one load; the short copy below is for the very end
  } else {
    std::memcpy(&word, data, available);
  }
  if constexpr (std::endian::native == std::endian::big) {
    word = __builtin_bswap64(word);
  }
  return word;
}

/// The high bit of every byte of the word that is zero; no other bit.
inline std::uint64_t zeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kLowBits = ~kHighBits;
  return ~(((word & kLowBits) + kLowBits) | word) & kHighBits;
}

/// The high bit of every byte of the word that equals value.
inline std::uint64_t bytesEqual(std::uint64_t word, unsigned char value) {
  return zeroBytes(word ^ (kEveryByte * value));
}

/// The number of bytes marked in a word in which only high bits are set.
inline int markedBytes(std::uint64_t marks) {
  // Each byte holds 0 or 1 after the shift; the product sums them into the top byte.
  return static_cast<int>(((marks >> 7) * kEveryByte) >> 56);
}

/// The high bit of every byte of the word above 128.
inline std::uint64_t bytesAbove128(std::uint64_t word) {
  return word & kHighBits & ~bytesEqual(word, 0x80);
}

}  // namespace kestrel
