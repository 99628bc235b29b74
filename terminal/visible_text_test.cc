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
      {all, Controls::kC0AndUtf8C1, "a^@\t\n^M^[[6n^?M-^[1m\x9B\xC2\xAD\xC3\xA9"},
      {all, Controls::kC0,
       "a^@\t\n^M^[[6n^?\xC2\x9B"
       "1m\x9B\xC2\xAD\xC3\xA9"},
      {all, Controls::kC0AndC1, "a^@\t\n^M^[[6n^?\xC2M-^[1mM-^[\xC2\xAD\xC3\xA9"},
      {"\x01\x1f\xC2\x80\xC2\x9F", Controls::kC0AndUtf8C1, "^A^_M-^@M-^_"},
      {"plain text, \xC3\x84pfel", Controls::kC0AndUtf8C1, "plain text, \xC3\x84pfel"},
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
// beginning with 9B) is still no control.
TEST(VisibleTextTest, AUtf8ControlSplitOverTwoWritesIsShown) {
  VisibleText visible(Controls::kC0AndUtf8C1);
  std::string out;
  visible.append(out, "name\xC2");
  visible.append(out,
                 "\x9B"
                 "2J");
  visible.append(out, "\x9B");
  EXPECT_EQ(out, "name\xC2M-^[2J\x9B");
}

}  // namespace
}  // namespace kestrel::terminal
