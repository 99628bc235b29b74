// Text typed on the Windows console arrives as UTF-16 and is kept as the
// bytes of the console's input code page. Windows only.
#include <gtest/gtest.h>

#include "terminal/console_code_page.h"

namespace kestrel::terminal {
namespace {

struct Conversion {
  unsigned codePage;
  std::wstring text;
  std::string bytes;
};

TEST(ConsoleCodePageTest, TypedTextBecomesTheCodePagesBytes) {
  const Conversion cases[] = {
      {65001, L"\u00C4pfel", "\xC3\x84pfel"},
      {65001, L"\u20AC \u65E5\u672C \U0001F600",
       "\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
      {850, L"\u00C4pfel \u00E4", "\x8Epfel \x84"},
      {1252, L"\u00C4pfel \u00E4 \u20AC", "\xC4pfel \xE4 \x80"},
      {437, L"\u00C4\u00E9", "\x8E\x82"},
      {932, L"\u65E5\u672C a \uFF71", "\x93\xFA\x96\x7B a \xB1"},
      {1252, L"a\r\n", "a\r\n"},
      {65001, L"", ""},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage);
    EXPECT_EQ(bytesInCodePage(c.text, c.codePage), c.bytes);
  }
}

// A character the code page lacks is "?", not a look-alike letter ("A" for
// "Ä" in 932) that would pass for what was typed.
TEST(ConsoleCodePageTest, ACharacterTheCodePageLacksBecomesAQuestionMark) {
  const Conversion cases[] = {
      {850, L"\u20AC1", "?1"},
      {1252, L"\u65E5", "?"},
      {932, L"\u00C4x", "?x"},
      {437, L"\u0141\u00F3d\u017A",
       "?\xA2"
       "d?"},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage);
    EXPECT_EQ(bytesInCodePage(c.text, c.codePage), c.bytes);
  }
}

// Half of a surrogate pair has no UTF-8 form: it becomes the replacement character.
TEST(ConsoleCodePageTest, ALoneSurrogateInUtf8IsTheReplacementCharacter) {
  EXPECT_EQ(bytesInCodePage(std::wstring(1, wchar_t(0xD83D)) + L"a", 65001),
            "\xEF\xBF\xBD"
            "a");
}

}  // namespace
}  // namespace kestrel::terminal
