// Scanning bytes eight at a time: a word of eight bytes is tested for a byte
// value at once, and the result marks each matching byte with its high bit.
// Byte k of the text is byte k of the word (bits 8k to 8k+7).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/byte_blocks.h"

namespace kestrel {

/// How far ahead of the bytes being scanned a scan asks for them: branches
/// taken on what a scan finds stall its loads, and bytes asked for early
/// keep the memory busy meanwhile.
inline constexpr std::size_t kPrefetchAhead = 4096;

/// The position of the first byte of text equal to value; text.size() when
/// there is none. Word by word: quicker than a library call for short texts.
inline std::size_t findByte(std::string_view text, unsigned char value) {
  for (std::size_t at = 0; at < text.size(); at += 8) {
    const std::uint64_t marks = bytesEqual(loadWord(text.data() + at, text.size() - at), value);
    if (marks != 0) {
      const std::size_t found = at + static_cast<std::size_t>(std::countr_zero(marks) / 8);
      return found < text.size() ? found : text.size();  // not a padding byte
    }
  }
  return text.size();
}

/// The marks of a block's first and last eight bytes, as for a word.
struct Marks {
  std::uint64_t low;
  std::uint64_t high;
};

/// The marks of the bytes of a block whose high bit is set in flags.
inline Marks blockMarks(Bytes16 flags) {
  const auto words = (Words16)flags;
  if constexpr (std::endian::native == std::endian::big) {
    return Marks{__builtin_bswap64(words[0]) & kHighBits, __builtin_bswap64(words[1]) & kHighBits};
  }
  return Marks{words[0] & kHighBits, words[1] & kHighBits};
}

/// The high bit of every byte of the block that equals value.
inline Marks blockEqual(Bytes16 block, unsigned char value) {
  return blockMarks((Bytes16)(block == splat(value)));
}

/// The high bit of every byte of the word above 128.
inline std::uint64_t bytesAbove128(std::uint64_t word) {
  return word & kHighBits & ~bytesEqual(word, 0x80);
}

// Calls visit(position) for the marked bytes of the eight at at until it returns true.
template <class Visit>
inline bool visitMarked(std::size_t at, std::uint64_t marks, Visit& visit) {
  for (; marks != 0; marks &= marks - 1) {
    if (visit(at + static_cast<std::size_t>(std::countr_zero(marks) / 8))) {
      return true;
    }
  }
  return false;
}

// Calls visit(position) for every byte from 128 up in the text until it returns true.
template <class Visit>
inline bool anyHighByte(std::string_view text, Visit visit) {
  const char* const data = text.data();
  std::size_t at = 0;
  for (; at + 16 <= text.size(); at += 16) {
    const Marks high = blockMarks(loadBlock(data + at));
    if ((high.low | high.high) != 0 &&
        (visitMarked(at, high.low, visit) || visitMarked(at + 8, high.high, visit))) {
      return true;
    }
  }
  for (; at < text.size(); at += 8) {
    if (visitMarked(at, loadWord(data + at, text.size() - at) & kHighBits, visit)) {
      return true;
    }
  }
  return false;
}

}  // namespace kestrel
