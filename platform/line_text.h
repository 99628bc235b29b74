// The characters of an edited line, as the line editor measures and shows
// them. The line is bytes; the locale in use for the thread only says where
// a character ends and how wide it is: in a UTF-8 locale a valid UTF-8
// sequence is one character and any other byte is one; otherwise (the C
// locale, ISO-8859-1) every byte is one character, one column wide, shown as
// it came, as the terminal's own echo shows it. Control bytes show as ^X.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel::terminal {

class LineText {
 public:
  explicit LineText(bool utf8) : utf8_(utf8) {}

  /// The length in bytes of the character that starts at the index.
  std::size_t length(std::string_view text, std::size_t at) const;
  /// Where the character starts that ends at the index, which is not 0.
  std::size_t before(std::string_view text, std::size_t at) const;
  /// The columns the text takes on screen; a prompt, written as it is, has
  /// its tabs and carriage returns move the cursor.
  std::size_t width(std::string_view text, bool prompt) const;
  /// Appends what the screen shows for the character that starts at the
  /// index (nothing while the text ends inside it); answers its length.
  std::size_t show(std::string& out, std::string_view text, std::size_t at) const;

 private:
  bool utf8_;
};

}  // namespace kestrel::terminal
