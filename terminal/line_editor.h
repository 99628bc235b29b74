// The line editor of a terminal. The line is a byte string and stays one:
// every edit inserts or removes whole characters' bytes (line_text.h says
// where one ends in the user's locale), so what is stored is exactly what
// was typed or pasted, in any locale. The editor reads the decoder's events
// (input_decoder.h): typed keys edit, while a paste is text whatever its
// bytes, control bytes and escape sequences shown in their visible form. A
// typed control key that edits nothing is not stored (Ctrl+V and a key
// stores that key's byte), and a typed signal key acts as the terminal's
// would have. The echo comes from the editor: typing at the end of the line
// echoes each character as the terminal would; any other edit shows the
// line anew from its start.
//
// The editor knows its terminal only through EditorTerminal, so that a test
// or a fuzz target can run it from a table of events.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/terminal.h"
#include "platform/terminal_device.h"
#include "terminal/input_decoder.h"
#include "terminal/line_text.h"

namespace kestrel::terminal {

/// The terminal the editor draws on and reads from.
class EditorTerminal {
 public:
  virtual ~EditorTerminal() = default;
  /// The next input event.
  virtual InputEvent next() = 0;
  virtual void write(std::string_view bytes) = 0;
  virtual std::size_t columns() = 0;
  /// A signal key was typed: the program ends, or stops and returns here
  /// once continued.
  virtual void signal(SignalKey key) = 0;
};

/// What a line read through the editor gave.
enum class EditedLine {
  kLine,   // a line, ended by a line end (or by the end of input after some bytes)
  kEnded,  // the end of input (or the end-of-file key) before any byte of a line
};

/// The editor's setting for one line.
struct LineSetup {
  std::string_view prompt;  // the text already on the cursor's row, where the line starts
  std::vector<std::string>* history = nullptr;  // earlier lines of this kind; Enter adds the line
  std::string_view offered;       // offered by the first Up before the history, when not empty
  std::string* killed = nullptr;  // the text the last kill took, which Ctrl+Y puts back
  TerminalKeys keys;              // the user's erase, kill and signal keys
  bool utf8 = false;              // the locale's characters are UTF-8
  Controls controls = Controls::kC0;
};

class LineEditor {
 public:
  LineEditor(EditorTerminal& terminal, const LineSetup& setup);

  /// Edits one line until it ends, and puts its bytes into line.
  EditedLine run(std::string& line);
  /// Shows the prompt, as the screen wrote it, and the line where the cursor
  /// is: after a stop, the shell has written below the line.
  void showAgain();

 private:
  // What a typed byte does, when it is a key of the editor; false for text.
  bool typedKey(unsigned char byte, EditedLine& ended, bool& done);
  void namedKey(const InputEvent& event);
  std::size_t offsetOf(std::size_t index) const {
    return start_ + text_.width({line_.data(), index}, false);
  }
  void moveTo(std::string& out, std::size_t offset);
  void type(unsigned char byte);
  void insert(std::string_view bytes);
  void erase(std::size_t from, std::size_t to, bool kill);
  void recall(std::size_t entry);
  void redraw();
  void place(std::size_t cursor);
  void belowLine();
  std::size_t wordLeft() const;
  std::size_t wordRight() const;
  void transpose();

  EditorTerminal& terminal_;
  LineSetup setup_;
  LineText text_;
  std::size_t columns_;
  std::size_t start_;  // the column where the line starts, on the first of its rows
  std::size_t shown_;  // the cursor on screen, in columns from that row's start
  std::string line_;
  std::size_t cursor_ = 0;  // a byte index into line_
  bool quoteNext_ = false;  // Ctrl+V was typed: the next byte is text
  // The entries Up and Down move through: the history, the offered line
  // when there is one, and the new line last. An entry edited while shown
  // keeps its edits until the line ends (as readline's do); the history
  // itself is not changed.
  std::size_t entries_;
  std::size_t entry_;
  std::unordered_map<std::size_t, std::string> edited_;
};

}  // namespace kestrel::terminal
