// Control bytes written to a terminal are shown in caret notation; what is
// not a terminal gets every byte.
#include "terminal/visible_text.h"

#include <gtest/gtest.h>

namespace kestrel::terminal {
namespace {

TEST(VisibleTextTest, ControlBytesShowInCaretNotation) {
  struct Case {
    std::string text;
    Controls controls;
    std::string shown;
  };
  const std::string all = std::string("a\0\t\n\r\x1b[6n\x7f", 10) +
                          "\xC2\x9B"
                          "1m\x9B\xC2\xAD\xC3\xA9";
  const Case cases[] = {
      {all, Controls::kNone, all},
      {all, Controls::kC0AndUtf8C1, "a^@\t\n^M^[[6n^?M-^[1mM-^[\xC2\xAD\xC3\xA9"},
      {all, Controls::kC0,
       "a^@\t\n^M^[[6n^?\xC2\x9B"
       "1m\x9B\xC2\xAD\xC3\xA9"},
      {all, Controls::kC0AndC1, "a^@\t\n^M^[[6n^?\xC2M-^[1mM-^[\xC2\xAD\xC3\xA9"},
      {"\x01\x1f\xC2\x80\xC2\x9F", Controls::kC0AndUtf8C1, "^A^_M-^@M-^_"},
      {"plain text, \xC3\x84pfel", Controls::kC0AndUtf8C1, "plain text, \xC3\x84pfel"},
      // Bytes that begin no UTF-8 character on a UTF-8 terminal: a lone lead
      // byte, a character cut short, overlong forms, a surrogate, past U+10FFFF.
      {"ab\xE9"
       "cd \xC2 \xFD",
       Controls::kC0AndUtf8C1, "abM-icd M-B M-}"},
      {"\xE2\x82|\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\xF0\x9F\x98\x80\xE2\x82\xAC",
       Controls::kC0AndUtf8C1,
       "M-bM-^B|M-@M-/|M-mM- M-^@|M-tM-^PM-^@M-^@|\xF0\x9F\x98\x80\xE2\x82\xAC"},
      {"ab\xE9"
       "cd",
       Controls::kC0AndC1,
       "ab\xE9"
       "cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    VisibleText visible(c.controls);
    std::string out = "before ";
    visible.append(out, c.text);
    EXPECT_EQ(out, "before " + c.shown);
  }
}

// A C1 control split over two writes (a column name ending in C2, a field
// beginning with 9B) is still no control: each write's bytes that begin no
// character are shown on their own.
TEST(VisibleTextTest, AUtf8ControlSplitOverTwoWritesIsShown) {
  const VisibleText visible(Controls::kC0AndUtf8C1);
  std::string out;
  visible.append(out, "name\xC2");
  visible.append(out,
                 "\x9B"
                 "2J");
  visible.append(out, "\x9B");
  EXPECT_EQ(out, "nameM-BM-^[2JM-^[");
}

}  // namespace
}  // namespace kestrel::terminal
