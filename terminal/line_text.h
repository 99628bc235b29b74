// The characters of an edited line, as the line editor measures and shows
// them. The line is bytes; the locale in use for the thread only says where
// a character ends and how wide it is: in a UTF-8 locale a valid UTF-8
// sequence is one character and any other byte is one; otherwise (the C
// locale, ISO-8859-1) every byte is one character, one column wide, shown as
// it came, as the terminal's own echo shows it. A control shows as all text
// written to the terminal shows it (terminal/visible_text.h), the C1 pair of
// UTF-8 (C2 80 to C2 9F) as one, so the two bytes are one character there
// even in the C locale; a tab in the line shows as "^I", since the line must
// know where each character is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace kestrel::terminal {

class LineText {
 public:
  /// utf8: the locale's characters are UTF-8; controls: which bytes the
  /// terminal takes as controls.
  LineText(bool utf8, Controls controls) : utf8_(utf8), controls_(controls) {}

  /// True when a character may be of several bytes, so that one byte typed
  /// may change how the one before it shows.
  bool joinsBytes() const { return utf8_ || controls_ == Controls::kC0AndUtf8C1; }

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
  // The visible form of a control character, empty for any other.
  std::string visible(std::string_view character) const;

  bool utf8_;
  Controls controls_;
};

}  // namespace kestrel::terminal
