// Folding for comparisons on its own, with every code already learned: the
// bytes it replaces and the forms it gives; and on a console of UTF-8, the
// whole characters that the system folds without asking. The dialogue that
// teaches a byte is tested beside it, in screens/learning_dialogue_test.cc.
#include "store/folding.h"

#include <gtest/gtest.h>

#include "testing/encodings.h"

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

// The pairs a user of a UTF-8 console expects to compare equal: the system's
// letter case, whatever the length of the lower-case character's bytes.
struct CasePair {
  const char* upper;
  const char* lower;
};
constexpr CasePair kUtf8Pairs[] = {
    {"\xC3\x89", "\xC3\xA9"},          // É é
    {"\xC3\x84", "\xC3\xA4"},          // Ä ä
    {"\xC3\x96", "\xC3\xB6"},          // Ö ö
    {"\xC3\x9C", "\xC3\xBC"},          // Ü ü
    {"\xCE\xA9", "\xCF\x89"},          // Ω ω
    {"\xD0\x94", "\xD0\xB4"},          // Д д
    {"\xCE\xA3", "\xCF\x83"},          // Σ σ
    {"\xE1\xBA\x9E", "\xC3\x9F"},      // ẞ ß: three bytes to two
    {"\xE6\x97\xA5", "\xE6\x97\xA5"},  // 日, which has no case
};

TEST(FoldingTest, WholeCharactersOfUtf8FoldByTheSystemWithoutAsking) {
  const std::unique_ptr<ConsoleEncoding> utf8 = utf8Encoding();
  ASSERT_NE(utf8, nullptr);
  const std::map<unsigned char, std::uint32_t> codes;
  std::string asked;
  const CasePairs pairs{
      codes, [&](unsigned char byte) { asked.push_back(static_cast<char>(byte)); }, utf8.get()};
  for (const CasePair& pair : kUtf8Pairs) {
    SCOPED_TRACE(pair.upper);
    const std::string upper = normalizeField(std::string(" Stra") + pair.upper + "E ", pairs);
    if (std::string_view(pair.upper) == "\xE1\xBA\x9E" && upper ==
                                                              "stra\xE1\xBA\x9E"
                                                              "e") {
      // Wine's letter case leaves the capital sharp s as it is, as the
      // system may: it then folds to itself.
    } else {
      EXPECT_EQ(upper, normalizeField(std::string("stra") + pair.lower + "e", pairs));
    }
    // Never ASCII: the folded character's bytes are all above 127.
    const std::string folded = foldSpecialCharacters(pair.upper, pairs);
    for (const char c : folded) {
      EXPECT_GE(static_cast<unsigned char>(c), 0x80);
    }
  }
  // The Kelvin sign's lower case is the ASCII "k": it stays itself instead.
  EXPECT_EQ(foldSpecialCharacters("\xE2\x84\xAA", pairs), "\xE2\x84\xAA");
  EXPECT_EQ(asked, "");
}

// Case pairs in the encoding that learn each byte they ask about as its own
// code, and note the bytes asked about in order.
struct Asking {
  explicit Asking(const ConsoleEncoding* encoding)
      : pairs{codes,
              [this](unsigned char byte) {
                asked.push_back(static_cast<char>(byte));
                codes[byte] = byte;
              },
              encoding} {}
  std::map<unsigned char, std::uint32_t> codes;
  std::string asked;
  const CasePairs pairs;
};

// A byte in no whole character is asked about and folded by its code, as on
// a console of one byte a character; the characters around it are not.
TEST(FoldingTest, BrokenSequencesOfUtf8AreAskedAboutByteByByte) {
  const std::unique_ptr<ConsoleEncoding> utf8 = utf8Encoding();
  ASSERT_NE(utf8, nullptr);
  Asking asking(utf8.get());
  const std::string& asked = asking.asked;
  const CasePairs& pairs = asking.pairs;
  // A lead byte without its second, a stray second byte, a sequence cut short at the end.
  EXPECT_EQ(foldSpecialCharacters("\xC3x\xA9\xC3\x89\xE6\x97", pairs),
            "195x169\xC3\xA9"
            "230151");
  EXPECT_EQ(asked, "\xC3\xA9\xE6\x97");
}

// Past U+10FFFF, and in the five- and six-byte forms, UTF-8 has no
// character, whatever the system's decoder takes: such bytes are asked
// about one by one, as the screen shows them one by one.
TEST(FoldingTest, SequencesOutsideUtf8AreAskedAboutByteByByte) {
  const std::unique_ptr<ConsoleEncoding> utf8 = utf8Encoding();
  ASSERT_NE(utf8, nullptr);
  for (const std::string text : {"\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xED\xA0\x80"}) {
    EXPECT_EQ(utf8->characterLength(text), 0u) << testing::PrintToString(text);
    Asking asking(utf8.get());
    foldSpecialCharacters(text, asking.pairs);
    std::string each;  // every byte above 128, once
    for (const char byte : text) {
      if (static_cast<unsigned char>(byte) > 0x80 && each.find(byte) == std::string::npos) {
        each.push_back(byte);
      }
    }
    EXPECT_EQ(asking.asked, each) << testing::PrintToString(text);
  }
}

// On a console of one byte a character, and in the C locale, every byte above
// 128 is folded by its code and asked about, as without an encoding.
TEST(FoldingTest, SingleByteEncodingsFoldEveryByteByItsCode) {
  std::unique_ptr<ConsoleEncoding> encodings[] = {latin1Encoding(), encodingNamed({"C", "850"})};
  if (encodings[0] == nullptr) {
    GTEST_SKIP() << "the system has no ISO-8859-1 locale (scripts/test makes en_US.ISO-8859-1)";
  }
  for (const std::unique_ptr<ConsoleEncoding>& encoding : encodings) {
    ASSERT_NE(encoding, nullptr);
    EXPECT_FALSE(encoding->multiByte());
    std::map<unsigned char, std::uint32_t> codes;
    std::string asked;
    const CasePairs pairs{codes,
                          [&](unsigned char byte) {
                            asked.push_back(static_cast<char>(byte));
                            codes[byte] = 7;
                          },
                          encoding.get()};
    EXPECT_EQ(foldSpecialCharacters("\xC3\x89x\xC9", pairs), "77x7");
    EXPECT_EQ(asked, "\xC3\x89\xC9");
  }
}

}  // namespace
}  // namespace kestrel
