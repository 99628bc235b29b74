// Text written to a terminal is shown, never obeyed: a record, a label, a
// column name or a typed line may hold control bytes (ESC "[" and the rest),
// and written raw they would move the cursor, clear the screen, retitle the
// window or make the terminal answer with keys of its own. Each control byte
// is shown in caret notation instead, as `cat -v` shows it: the bytes 0 to 31
// as "^@" to "^_" ("^[" for ESC), 127 as "^?", and a C1 control (80 to 9F,
// in UTF-8 the pair C2 80 to C2 9F) as "M-^@" to "M-^_". On a UTF-8
// terminal a byte above 127 that begins no well-formed character (base/
// utf8.h; one a write ends inside among them) is shown the same way, "M-i"
// for a lone E9, so that no byte is hidden or swallows the ones after it. A
// tab and the line end "\n" pass, since the screens' own layout is made of
// them. The program's own screen clearing does not come this way.
#pragma once

#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace kestrel::terminal {

/// Whether the byte is a C1 control, 80 to 9F (the second byte of its UTF-8 pair).
inline bool isC1(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F;
}

/// Appends the caret form of a byte, as cat -v shows it: "^@" to "^_" and
/// "^?" for a control below 128, "M-" and the form of the low seven bits for
/// a byte above 127 ("M-^[" for 9B, "M-i" for E9). A control of the line
/// editor (line_text.h) and of all other output show the same.
void appendCaretForm(std::string& out, unsigned char byte);

class VisibleText {
 public:
  /// For a terminal that takes these bytes as controls; kNone passes every byte.
  explicit VisibleText(Controls controls) : controls_(controls) {}

  /// Appends the text to out with each control byte in its visible form.
  void append(std::string& out, std::string_view text) const;

 private:
  Controls controls_;
};

}  // namespace kestrel::terminal
