// The bytes that matter to CSV, found sixteen at a time: most bytes of a
// file are plain field text, copied in blocks; only a delimiter, a quote or
// a line end stops the copy. The blocks are the compiler's vector type, so
// the same code runs on every processor.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/byte_blocks.h"
#include "base/lane_bits.h"
#include "base/short_copy.h"

namespace kestrel::csv {

/// Sixteen bytes at once.
using Block = Bytes16;
inline constexpr std::size_t kBlockBytes = sizeof(Block);

/// Copies the size bytes at from to to, which has room for sixteen more, a
/// block at a time while the text, which ends at end, holds a block from
/// from on: the bytes past size are as good as any, and none past end is read.
[[gnu::always_inline]] inline void copyText(char* to, const char* from, std::size_t size,
                                            const char* end) {
  while (size > 0 && end - from >= static_cast<std::ptrdiff_t>(kBlockBytes)) {
    std::memcpy(to, from, kBlockBytes);
    const std::size_t step = std::min(size, kBlockBytes);
    to += step;
    from += step;
    size -= step;
  }
  copyShort(to, from, size);
}

/// A block whose lanes from skip on are marked: for the last bytes of a text,
/// read as the text's last block, those not read before.
inline Block lanesFrom(std::size_t skip) {
  static constexpr unsigned char kLanes[2 * kBlockBytes] = {
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return loadBlock(reinterpret_cast<const char*>(kLanes) + kBlockBytes - skip);
}

/// Where the first byte marked in flags (each 0 or all ones) lies: 0 to 15,
/// or 16 when none is marked. Without a branch, for a branch on where a
/// field ends would be mispredicted at every other field.
inline std::size_t firstMarked(Block flags) {
  return static_cast<std::size_t>(std::countr_zero(laneBits(flags) | (1u << kBlockBytes)));
}

/// The bytes a CSV scan stops at: the delimiter, the quote, CR and LF.
class CsvStops {
 public:
  explicit CsvStops(char delimiter) : delimiter_(splat(static_cast<unsigned char>(delimiter))) {
    for (const char c : {delimiter, '"', '\r', '\n'}) {
      isStop_[static_cast<unsigned char>(c)] = true;
    }
  }

  bool isStop(char c) const { return isStop_[static_cast<unsigned char>(c)]; }

  /// The stops of the block marked.
  Block flags(Block block) const {
    return (Block)((block == delimiter_) | (block == quote_) | (block == cr_) | (block == lf_));
  }
  /// Where the first stop lies in the block; 16 when there is none.
  std::size_t firstStop(Block block) const { return firstMarked(flags(block)); }

  /// The stops among up to 64 bytes of text from at on, a bit each (byte
  /// at + k at bit k); none for bytes past the text's end, which is never read
  /// past. The text must hold at least sixteen bytes, or be read byte by byte.
  std::uint64_t stopBits(std::string_view text, std::size_t at) const {
    std::uint64_t bits = 0;
    for (std::size_t block = 0; block < 4 && at + block * kBlockBytes < text.size(); ++block) {
      const std::size_t from = at + block * kBlockBytes;
      const std::size_t left = text.size() - from;
      std::uint64_t marks;
      if (left >= kBlockBytes) {
        marks = laneBits(flags(loadBlock(text.data() + from)));
      } else {
        // The text's last sixteen bytes, less those that come before from.
        marks = laneBits(flags(loadBlock(text.data() + text.size() - kBlockBytes))) >>
                (kBlockBytes - left);
      }
      bits |= marks << (block * kBlockBytes);
    }
    return bits;
  }

  /// Copies the bytes from data up to the first stop or to end, whichever
  /// comes first, to out, and returns where the copy ended in data. out must
  /// have room for the bytes copied and sixteen more. The bytes from begin
  /// on may be read: the last block is read there, never past end.
  const char* copyUpToStop(const char* begin, const char* data, const char* end, char*& out) const {
    while (end - data >= static_cast<std::ptrdiff_t>(kBlockBytes)) {
      const Block block = loadBlock(data);
      std::memcpy(out, &block, kBlockBytes);
      const std::size_t stop = firstStop(block);
      data += stop;
      out += stop;
      if (stop < kBlockBytes) {
        return data;
      }
    }
    const auto left = static_cast<std::size_t>(end - data);
    if (end - begin >= static_cast<std::ptrdiff_t>(kBlockBytes) && left > 0) {
      const std::size_t skip = kBlockBytes - left;
      const Block last = loadBlock(end - kBlockBytes);
      copyShort(out, data, left);
      const std::size_t stop = firstMarked(flags(last) & lanesFrom(skip)) - skip;
      out += stop;
      return data + stop;
    }
    while (data < end && !isStop(*data)) {
      *out++ = *data++;
    }
    return data;
  }

 private:
  Block delimiter_;
  Block quote_ = splat('"');
  Block cr_ = splat('\r');
  Block lf_ = splat('\n');
  bool isStop_[256] = {};
};

}  // namespace kestrel::csv
