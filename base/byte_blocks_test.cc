// The byte helpers of the store, the save and the CSV tool, against a plain
// loop: the byte count at every length from 0 to 80 at every alignment in a
// block, for bytes that a vector compare or a word's high bits could get
// wrong; the range test for every byte.
#include "base/byte_blocks.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel {
namespace {

TEST(ByteBlocks, CountByteCountsAsAPlainLoopDoes) {
  for (const unsigned char value : {0x00, 0x0A, 0x22, 0x7F, 0x80, 0xAD, 0xFF}) {
    // Every byte value around the one counted, with the value at every
    // third place, so that matches fall in every lane and word position.
    std::string bytes(96 + 16, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<char>(i % 3 == 0 ? value : (value + 1 + i * 37) % 256);
    }
    for (std::size_t align = 0; align < 16; ++align) {
      for (std::size_t length = 0; length <= 80; ++length) {
        const std::string_view text(bytes.data() + align, length);
        std::size_t plain = 0;
        for (const char c : text) {
          plain += static_cast<unsigned char>(c) == value ? 1 : 0;
        }
        ASSERT_EQ(countByte(text, value), plain)
            << "byte " << int{value} << ", alignment " << align << ", length " << length;
      }
    }
  }
}

TEST(ByteBlocks, CountByteCountsPastWhatALaneHolds) {
  // A lane counts to 255 before the lanes are added up: a long run of the
  // byte must be counted whole.
  const std::string run(16 * 300 + 7, '\n');
  EXPECT_EQ(countByte(run, '\n'), run.size());
  EXPECT_EQ(countByte(run, 'x'), 0u);
}

TEST(ByteBlocks, BytesWithinMarksAsAPlainLoopDoes) {
  // Ranges at both ends of the bytes, across 7F to 80 (where a signed
  // compare turns over), of one byte, and of all of them.
  const struct {
    unsigned char low;
    unsigned char high;
  } ranges[] = {{0x00, 0xFF}, {0x00, 0x00}, {0xFF, 0xFF}, {0x80, 0xBF}, {0xC0, 0xFF},
                {0x00, 0x7F}, {0x7F, 0x80}, {0x01, 0xFE}, {0x41, 0x5A}, {0xAD, 0xAD}};
  for (const auto& range : ranges) {
    for (int first = 0; first < 256; first += 16) {
      Bytes16 block;
      for (int lane = 0; lane < 16; ++lane) {
        block[lane] = static_cast<unsigned char>(first + lane);
      }
      const Bytes16 marked = bytesWithin(block, range.low, range.high);
      for (int lane = 0; lane < 16; ++lane) {
        const int byte = first + lane;
        ASSERT_EQ(marked[lane], byte >= range.low && byte <= range.high ? 0xFF : 0x00)
            << "byte " << byte << ", range " << int{range.low} << " to " << int{range.high};
      }
    }
  }
}

}  // namespace
}  // namespace kestrel
