// Bytes tested many at once, for the scans of the store, the save and the
// CSV tool alike: a word of eight bytes tested for a byte value at once, its
// matching bytes marked by their high bit (byte k of the text is byte k of
// the word, bits 8k to 8k+7), and blocks of sixteen bytes as the compiler's
// vector type, compared at once where the processor has 16-byte registers
// and word by word elsewhere, so that the same code runs on every processor.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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

/// Sixteen bytes as the compiler's vector type: compared at once where the
/// processor has 16-byte registers, word by word elsewhere.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef std::uint64_t Words16 __attribute__((vector_size(16)));

/// The sixteen bytes at data.
inline Bytes16 loadBlock(const char* data) {
  Bytes16 block;
  std::memcpy(&block, data, sizeof block);
  return block;
}

/// A block of sixteen bytes of the value.
inline Bytes16 splat(unsigned char value) {
  Bytes16 block;
  std::memset(&block, value, sizeof block);
  return block;
}

/// The lanes of the block whose byte lies from low to high, both included,
/// set to all ones; the others zero.
inline Bytes16 bytesWithin(Bytes16 block, unsigned char low, unsigned char high) {
  if (high - low == 0xFF) {
    return splat(0xFF);
  }
  // Moved so that low becomes the least signed byte, -128, the range is the
  // bytes below high - low - 127 as signed: one compare, as processors
  // compare bytes signed.
  typedef signed char SignedBytes16 __attribute__((vector_size(16)));
  const auto moved = (SignedBytes16)(block + splat(static_cast<unsigned char>(0x80 - low)));
  SignedBytes16 bound;
  std::memset(&bound, high - low - 127, sizeof bound);
  return (Bytes16)(moved < bound);
}

/// The sum of the sixteen byte counts of a vector, each 0 to 255.
inline std::size_t laneSum(Bytes16 lanes) {
  const auto words = (Words16)lanes;
  std::size_t sum = 0;
  for (int w = 0; w < 2; ++w) {
    // The eight byte counts of a word, added into its top byte by a product
    // in two halves, as their sum can exceed 255.
    const std::uint64_t even = words[w] & 0x00FF00FF00FF00FFu;
    const std::uint64_t odd = (words[w] >> 8) & 0x00FF00FF00FF00FFu;
    sum += static_cast<std::size_t>(((even + odd) * 0x0001000100010001u) >> 48);
  }
  return sum;
}

/// How many bytes of text equal value: sixteen at a time, each lane of a
/// vector counting its matches, then word by word.
inline std::size_t countByte(std::string_view text, unsigned char value) {
  std::size_t count = 0;
  std::size_t at = 0;
  while (text.size() - at >= 16) {
    // A lane counts to 255 at most before the lanes are added up.
    const std::size_t end = at + std::min<std::size_t>((text.size() - at) / 16, 255) * 16;
    Bytes16 lanes = splat(0);
    for (; at < end; at += 16) {
      lanes -= (Bytes16)(loadBlock(text.data() + at) == splat(value));  // a match is -1
    }
    count += laneSum(lanes);
  }
  for (; text.size() - at >= 8; at += 8) {
    count +=
        static_cast<std::size_t>(markedBytes(bytesEqual(loadWord(text.data() + at, 8), value)));
  }
  if (const std::size_t available = text.size() - at; available > 0) {
    std::uint64_t marks = 0;
    if (text.size() >= 8) {
      // The text's last eight bytes in one load, less those counted already:
      // a short copy into a word stalls the load that reads it back.
      marks =
          bytesEqual(loadWord(text.data() + text.size() - 8, 8), value) >> (8 * (8 - available));
    } else {
      marks = bytesEqual(loadWord(text.data() + at, available), value) &
              ((std::uint64_t{1} << (8 * available)) - 1);  // not the padding bytes
    }
    count += static_cast<std::size_t>(markedBytes(marks));
  }
  return count;
}

}  // namespace kestrel
