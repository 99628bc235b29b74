// The one byte count of the store, the save and the CSV tool, against a
// plain loop: every length from 0 to 80 at every alignment in a block, for
// bytes that a vector compare or a word's high bits could get wrong.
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

}  // namespace
}  // namespace kestrel
