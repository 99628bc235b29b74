// The characters of an edited line, as the line editor measures and shows
// them. The line is bytes; the user's locale only says where a character
// ends and how wide it is. Where the line is taken as UTF-8 (a UTF-8 locale,
// or the C locale, whose terminal is most likely a UTF-8 one), a well-formed
// UTF-8 sequence is one character as wide as the system's tables say, and
// any other byte above 127 is shown in caret form ("M-^[" for 9B, "M-i" for
// E9), so that the terminal never guesses at it. Elsewhere (ISO-8859-1 and
// its kin) every byte is one character, one column wide. A control shows as
// all output to the terminal shows it (visible_text.h), a tab as "^I".
//
// What moves and goes as one is a cluster: a character with the marks of no
// width that follow it (combining accents, variation selectors) and the
// characters a zero-width joiner ties to it (joined emoji). A cluster that
// holds such a mark is unsure: a terminal may draw it wider or narrower
// than measured, so the editor redraws the line from its start around it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace kestrel::terminal {

class LineText {
 public:
  struct Cluster {
    std::size_t length = 0;   // its bytes
    std::size_t columns = 0;  // its cells on screen
    bool unsure = false;      // it holds a mark the terminal may draw otherwise
  };

  /// utf8: the line is taken as UTF-8; controls: which bytes the terminal
  /// takes as controls.
  LineText(bool utf8, Controls controls) : utf8_(utf8), controls_(controls) {}

  /// The most bytes a character has: an edit changes how the line's bytes
  /// read as characters from no further back than this before it.
  static constexpr std::size_t kLongestCharacter = 4;

  /// The cluster that starts at the index.
  Cluster cluster(std::string_view text, std::size_t at) const;
  /// Appends what the screen shows for the cluster of so many bytes at the
  /// index.
  void show(std::string& out, std::string_view text, std::size_t at, std::size_t length) const;
  /// The columns a prompt takes, written as the screen wrote it: its tabs
  /// and carriage returns move the cursor, a byte above 127 that begins no
  /// character takes one.
  std::size_t promptWidth(std::string_view prompt) const;
  /// True when the bytes are the beginning of one character, not yet whole.
  bool unfinished(std::string_view bytes) const;

 private:
  struct Character {
    std::size_t length = 1;
    int columns = 1;       // -1: no width of its own known
    bool visible = false;  // shown in a visible form rather than as its bytes
  };
  Character character(std::string_view text, std::size_t at) const;
  void showCharacter(std::string& out, std::string_view bytes, const Character& character) const;

  bool utf8_;
  Controls controls_;
};

}  // namespace kestrel::terminal
