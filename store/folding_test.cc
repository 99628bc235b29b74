// Folding for comparisons on its own, with every code already learned: the
// bytes it replaces and the forms it gives. The dialogue that teaches a byte
// is tested beside it, in screens/learning_dialogue_test.cc.
#include "store/folding.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(FoldingTest, LearnedBytesBecomeTheirCodesAndNoOtherIsAsked) {
  const std::map<unsigned char, std::uint32_t> codes = {{0xC4, 228}, {0xE4, 228}, {0xFF, 0}};
  std::string asked;
  const CasePairs pairs{codes,
                        [&](unsigned char byte) { asked.push_back(static_cast<char>(byte)); }};
  std::string plain;
  for (int byte = 0; byte <= 128; ++byte) {
    plain.push_back(static_cast<char>(byte));
  }
  EXPECT_EQ(foldSpecialCharacters(plain, pairs), plain);
  EXPECT_EQ(foldSpecialCharacters("\xC4rger \xE4rger\xFF", pairs), "228rger 228rger0");
  EXPECT_EQ(normalizeField(" \xC4RGER\t", pairs), "228rger");
  EXPECT_EQ(searchForm(" \xC4RGER\t", pairs), " 228rger\t");
  EXPECT_EQ(asked, "");
}

TEST(ComparisonFormTest, LowerCasingAndStripping) {
  EXPECT_EQ(lowerAscii("AZaz@[`{\x7F\x80"), "azaz@[`{\x7F\x80");
  EXPECT_EQ(stripWhitespace("\t\n\v\f\r a b \r\n"), "a b");
  EXPECT_EQ(stripWhitespace(" \t "), "");
  EXPECT_EQ(stripWhitespace("\x85x\xA0"), "\x85x\xA0");
}

}  // namespace
}  // namespace kestrel
