// The measure of a character on a POSIX terminal, which the line editor and
// the test terminal's model take a line's characters and widths from.
#include <gtest/gtest.h>

#include <string>

#include "terminal/terminal_device.h"

namespace kestrel::terminal {
namespace {

// The terminal's measure of a character begins with the one UTF-8 rule:
// what the C library also takes (code points past U+10FFFF, five-byte forms,
// surrogates) is no character, which the screen shows byte by byte.
TEST(UserCharacter, IsAWellFormedUtf8Sequence) {
  struct Case {
    std::string text;
    UserCharacter::Kind kind;
    std::size_t length;
  };
  const Case cases[] = {
      {"\xC3\xA9x", UserCharacter::Kind::kWhole, 2},
      {"\xE6\x97\xA5", UserCharacter::Kind::kWhole, 3},
      {"\xE6\x97", UserCharacter::Kind::kUnfinished, 1},
      {"\xF4\x90\x80\x80", UserCharacter::Kind::kNone, 1},
      {"\xF8\x88\x80\x80\x80", UserCharacter::Kind::kNone, 1},
      {"\xED\xA0\x80", UserCharacter::Kind::kNone, 1},
      {"\xC0\x80", UserCharacter::Kind::kNone, 1},
  };
  for (const Case& c : cases) {
    const UserCharacter character = userCharacter(c.text);
    EXPECT_EQ(character.kind, c.kind) << testing::PrintToString(c.text);
    EXPECT_EQ(character.length, c.length) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace kestrel::terminal
