// The bytes that matter to CSV, found sixteen at a time: most bytes of a
// file are plain field text, copied in blocks; only a delimiter, a quote or
// a line end stops the copy. The blocks are the compiler's vector type, so
// the same code runs on every processor.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kestrel::csv {

/// Sixteen bytes at once.
typedef unsigned char Block __attribute__((vector_size(16)));
inline constexpr std::size_t kBlockBytes = sizeof(Block);

/// A block of sixteen bytes of the value.
inline Block splat(unsigned char value) {
  Block block;
  std::memset(&block, value, sizeof block);
  return block;
}

/// The size bytes at data, fewer than sixteen, then bytes of the value.
inline Block loadShort(const char* data, std::size_t size, unsigned char value) {
  Block block = splat(value);
  std::memcpy(&block, data, size);
  return block;
}

/// Where the first byte marked in flags (each 0 or all ones) lies: 0 to 15,
/// or 16 when none is marked. Without a branch, for a branch on where a
/// field ends would be mispredicted at every other field.
inline std::size_t firstMarked(Block flags) {
  std::uint64_t low;
  std::uint64_t high;
  std::memcpy(&low, &flags, 8);
  std::memcpy(&high, reinterpret_cast<const char*>(&flags) + 8, 8);
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(low) +
                                    (low == 0 ? std::countr_zero(high) : 0)) /
           8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(low) +
                                    (low == 0 ? std::countl_zero(high) : 0)) /
           8;
  }
}

/// How many bytes are marked in flags.
inline std::size_t countMarked(Block flags) {
  std::uint64_t low;
  std::uint64_t high;
  std::memcpy(&low, &flags, 8);
  std::memcpy(&high, reinterpret_cast<const char*>(&flags) + 8, 8);
  // A byte of each mark summed by a product into the top byte: without a
  // processor's own count of bits, a call of the library's would cost more.
  constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
  const std::uint64_t ones = ((low >> 7) & kEveryByte) + ((high >> 7) & kEveryByte);
  return static_cast<std::size_t>((ones * kEveryByte) >> 56);
}

/// How many line feeds the text holds.
inline std::size_t lineFeeds(std::string_view text) {
  const Block lineFeed = splat('\n');
  std::size_t count = 0;
  std::size_t at = 0;
  for (; text.size() - at >= kBlockBytes; at += kBlockBytes) {
    Block block;
    std::memcpy(&block, text.data() + at, kBlockBytes);
    count += countMarked((Block)(block == lineFeed));
  }
  return count + countMarked((Block)(loadShort(text.data() + at, text.size() - at, 0) == lineFeed));
}

/// The bytes a CSV scan stops at: the delimiter, the quote, CR and LF.
class CsvStops {
 public:
  explicit CsvStops(char delimiter) : delimiter_(splat(static_cast<unsigned char>(delimiter))) {}

  /// Where the first stop lies in the block; 16 when there is none.
  std::size_t firstStop(Block block) const {
    return firstMarked(
        (Block)((block == delimiter_) | (block == quote_) | (block == cr_) | (block == lf_)));
  }

  /// Copies the bytes from data up to the first stop or to end, whichever
  /// comes first, to out, and returns where the copy ended in data. out must
  /// have room for the bytes copied and sixteen more.
  const char* copyUpToStop(const char* data, const char* end, char*& out) const {
    for (;;) {
      const std::size_t left = static_cast<std::size_t>(end - data);
      // The last bytes are read into a block of their own, never past end.
      const Block block = left >= kBlockBytes ? load(data) : loadShort(data, left, '\n');
      std::memcpy(out, &block, kBlockBytes);
      const std::size_t stop = std::min(firstStop(block), left);
      data += stop;
      out += stop;
      if (stop < kBlockBytes) {
        return data;
      }
    }
  }

 private:
  static Block load(const char* data) {
    Block block;
    std::memcpy(&block, data, kBlockBytes);
    return block;
  }

  Block delimiter_;
  Block quote_ = splat('"');
  Block cr_ = splat('\r');
  Block lf_ = splat('\n');
};

}  // namespace kestrel::csv
