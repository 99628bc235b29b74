// The code page conversions through the system's converter, on both systems:
// the characters each code page is known by, every byte there and back, and
// the refusals that name what does not convert instead of replacing it.
#include "tools/encoding.h"

#include <gtest/gtest.h>

namespace kestrel::csv {
namespace {

Encoding openOrFail(std::string_view name) {
  std::optional<Encoding> encoding = Encoding::open(name);
  if (!encoding) {
    ADD_FAILURE() << "cannot open " << name;
    return *Encoding::open("UTF-8");
  }
  return *encoding;
}

TEST(Encoding, EveryNameOpensInAnyLetterCaseAndOthersDoNot) {
  EXPECT_EQ(Encoding::available(), encodingNames());
  std::optional<Encoding> lower = Encoding::open("cp850");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->name(), "CP850");
  for (std::string_view unknown : {"", "CP858", "UTF8", "850", "CP8500", "ISO-8859-1//TRANSLIT"}) {
    EXPECT_FALSE(Encoding::open(unknown)) << unknown;
  }
}

TEST(Encoding, ConvertsTheCharactersThatTellTheCodePagesApart) {
  struct Case {
    std::string_view name;
    std::string codePage;
    std::string utf8;
  };
  const Case cases[] = {
      {"CP437", "\x82\x9B\xE1", "\xC3\xA9\xC2\xA2\xC3\x9F"},       // é ¢ ß
      {"CP850", "\x82\x9B\xD5", "\xC3\xA9\xC3\xB8\xC4\xB1"},       // é ø ı (not € of CP858)
      {"CP852", "\xA5\xD8", "\xC4\x85\xC4\x9B"},                   // ą ě
      {"CP866", "\x80\xE0", "\xD0\x90\xD1\x80"},                   // А р
      {"CP1250", "\x8A\xF8", "\xC5\xA0\xC5\x99"},                  // Š ř
      {"CP1251", "\xC0\xB9", "\xD0\x90\xE2\x84\x96"},              // А №
      {"CP1252", "\x80\xE9\x9C", "\xE2\x82\xAC\xC3\xA9\xC5\x93"},  // € é œ
      {"ISO-8859-1", "\xA4\xE9", "\xC2\xA4\xC3\xA9"},              // ¤ é
      {"ISO-8859-15", "\xA4\xBD", "\xE2\x82\xAC\xC5\x93"},         // € œ
      {"UTF-8", "\xE2\x82\xAC\xF0\x9F\x93\x9A", "\xE2\x82\xAC\xF0\x9F\x93\x9A"},
      {"CP850", "plain, \"ASCII\"\r\n\t", "plain, \"ASCII\"\r\n\t"},
      {"CP850", "", ""},
  };
  for (const Case& c : cases) {
    Encoding encoding = openOrFail(c.name);
    EXPECT_EQ(encoding.toUtf8(c.codePage), c.utf8) << c.name;
    EXPECT_EQ(encoding.fromUtf8(c.utf8), c.codePage) << c.name;
  }
}

TEST(Encoding, EveryByteOfTheConsoleCodePagesGoesThereAndBack) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    bytes.push_back(static_cast<char>(b));
  }
  for (std::string_view name : {"CP437", "CP850", "ISO-8859-1"}) {
    Encoding encoding = openOrFail(name);
    const std::string utf8 = encoding.toUtf8(bytes);
    // Control bytes stay controls, not the glyphs a console may show for them.
    EXPECT_EQ(utf8.substr(0, 128), bytes.substr(0, 128)) << name;
    EXPECT_EQ(encoding.fromUtf8(utf8), bytes) << name;
  }
}

TEST(Encoding, RefusesWhatDoesNotConvertAndNamesItWhereItBegins) {
  struct Case {
    std::string_view name;
    bool toUtf8;
    std::string text;
    std::size_t offset;
    std::string message;
  };
  const Case cases[] = {
      {"CP850", false, "ab\xE2\x82\xAC", 2,
       "the character \"\xE2\x82\xAC\" (U+20AC) is not in CP850"},
      // A look-alike would do for each of these; none may be put in.
      {"CP1252", false, "\xC5\x90", 0, "the character \"\xC5\x90\" (U+0150) is not in CP1252"},
      {"CP437", false, "x\xC5\x92", 1, "(U+0152) is not in CP437"},
      {"CP866", false, "\xC3\xA9", 0, "(U+00E9) is not in CP866"},
      {"ISO-8859-1", false, "\xE2\x80\x9C", 0, "(U+201C) is not in ISO-8859-1"},
      {"CP1252", false, "\xF0\x9F\x93\x9A", 0, "(U+1F4DA) is not in CP1252"},
      {"CP1252", false, "\xEF\xAC\x81", 0, "(U+FB01) is not in CP1252"},  // the ligature fi
      // Bytes that are not UTF-8.
      {"CP1252", false, "x\xC3(", 1, "the byte C3 is not valid UTF-8"},
      {"CP850", false, "ab\xE2\x82", 2, "the bytes E2 82 are not valid UTF-8"},
      {"CP850", false, "\x80", 0, "the byte 80 is not valid UTF-8"},
      {"CP850", false, "\xC0\x80", 0, "the bytes C0 80 are not valid UTF-8"},
      {"CP850", false, "a\xED\xA0\x80", 1, "the bytes ED A0 80 are not valid UTF-8"},
      {"CP850", false, "\xFF", 0, "the byte FF is not valid UTF-8"},
      {"UTF-8", true, "ok \xC3\xA9 \xE9t\xE9", 6, "the byte E9 is not valid UTF-8"},
      {"UTF-8", false, "\xF4\x90\x80\x80", 0, "the bytes F4 90 80 80 are not valid UTF-8"},
  };
  for (const Case& c : cases) {
    Encoding encoding = openOrFail(c.name);
    try {
      const std::string converted = c.toUtf8 ? encoding.toUtf8(c.text) : encoding.fromUtf8(c.text);
      ADD_FAILURE() << c.name << " converted " << testing::PrintToString(c.text) << " to "
                    << testing::PrintToString(converted);
    } catch (const EncodingError& error) {
      EXPECT_EQ(error.offset(), c.offset) << c.message;
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace kestrel::csv
