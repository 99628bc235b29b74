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
// line anew from its start. In a window lower than the prompt and the line,
// it shows the rows around the cursor that fit, and others as the cursor
// reaches them (line_editor_view.cc).
//
// What a key does is said in one place: keyAction maps a key to its
// EditAction, and LineEditor::perform does the action (line_editor_keys.cc).
//
// The editor knows its terminal only through EditorTerminal, so that a test
// or a fuzz target can run it from a table of events.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "terminal/input_decoder.h"
#include "terminal/line_text.h"
#include "terminal/terminal.h"
#include "terminal/terminal_device.h"

namespace kestrel::terminal {

/// What a key does in the editor.
enum class EditAction {
  kIgnore,  // a typed control that edits nothing, and is not stored either
  kInsert,  // the key's byte is text
  kLeft,
  kRight,
  kWordLeft,
  kWordRight,
  kHome,
  kEnd,
  kHistoryUp,  // the entry before: the offered line, then the history from its last line back
  kHistoryDown,
  kDelete,     // the character under the cursor
  kBackspace,  // the character before the cursor
  kKillToStart,
  kKillToEnd,
  kKillWordBack,     // back to a space or a tab, as the terminal's word erase takes words
  kKillWordForward,  // to the end of the word the cursor is in or before
  kYank,             // the last kill's text put back at the cursor
  kTranspose,
  kRedraw,
  kQuoteNext,  // the next key's byte is text
  kInterrupt,
  kQuit,
  kSuspend,
  kEndOfFile,  // on an empty line the input ends; on any other, as kDelete
};

/// The one mapping from a key to what it does: a typed byte (kByte), read
/// with the terminal's own keys as the user has them set, or a named key
/// of the decoder (kKey). A byte that is no control is text.
EditAction keyAction(const InputEvent& key, const TerminalKeys& keys);

/// The terminal the editor draws on and reads from.
class EditorTerminal {
 public:
  virtual ~EditorTerminal() = default;
  /// The next input event.
  virtual InputEvent next() = 0;
  virtual void write(std::string_view bytes) = 0;
  virtual std::size_t columns() = 0;
  /// The window's height in rows; 0 when unknown, which sets no limit.
  virtual std::size_t rows() { return 0; }
  /// True when more input comes within so many milliseconds (or is there);
  /// a terminal that cannot tell answers true.
  virtual bool moreWithin(int waitMs) {
    (void)waitMs;
    return true;
  }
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
  /// is, measured at the terminal's width now: after a stop, the shell has
  /// written below the line.
  void showAgain();
  /// The terminal has a new width and has moved the prompt and the line to
  /// fit it, as terminals do: they are drawn again in place.
  void resized();

 private:
  // Does what the key of the byte (0 for a named key) maps to; true when
  // the input ends there.
  bool perform(EditAction action, unsigned char byte);
  // A signal key was typed: the terminal signals below the line, which is
  // shown again if the program goes on.
  void signal(SignalKey key);
  // A byte typed or pasted: kept until its character is whole (typed) or
  // the paste is over (pasted), then put into the line.
  void take(unsigned char byte, bool pasted);
  void flush();
  // The line's bytes from..to replaced by the text; the cursor then at the
  // text's end.
  void replace(std::size_t from, std::size_t to, std::string_view text);
  void erase(std::size_t from, std::size_t to, bool kill);
  void setLine(std::string line);
  void recall(std::size_t entry);

  // The clusters from the k-th on measured anew.
  void layout(std::size_t k);
  // The index of the cluster that starts at or holds the byte.
  std::size_t clusterOf(std::size_t at) const;
  // Where the cluster before the cursor starts, and where the one at the
  // cursor ends (the cursor itself at the line's start or end).
  std::size_t startBefore() const;
  std::size_t startAfter() const;
  void moveTo(std::string& out, std::size_t cell);
  // Draws the clusters from the k-th to the end (clearing what was there
  // after them when clear), then puts the cursor in place; in a window too
  // low for that, the rows around the cursor instead.
  void draw(std::size_t k, bool clear);
  // A window lower than the prompt and the line (line_editor_view.cc): the
  // rows of both that fit are shown, from a top row chosen so that the
  // cursor's is among them.
  std::size_t rowOf(std::size_t cell) const { return cell / columns_; }
  std::size_t rowsUsed() const { return rowOf(cells_.back()) + 1; }
  std::size_t promptRows() const { return promptCells_ == 0 ? 1 : rowOf(promptCells_ - 1) + 1; }
  // True when drawing from the k-th cluster to the end keeps the cursor's
  // row on screen.
  bool drawFits(std::size_t k) const;
  std::size_t viewTop(std::size_t cursorRow) const;
  // Moves up so many rows to the window's top row, clears the screen below
  // and shows the rows of the prompt and the line from the top row on.
  void showView(std::size_t up, std::size_t top);
  bool inView(std::size_t cell) const;
  // The rows from the cursor's up to the window's top.
  std::size_t upToTop() const { return rowOf(shown_) > top_ ? rowOf(shown_) - top_ : 0; }
  // The prompt and a line too tall for the window shown anew around the
  // cursor; false, with nothing drawn, when the line fits. placeKnown: the
  // window's top row is where the editor knows it to be.
  bool redrawTall(bool placeKnown);
  // The prompt and the line drawn anew from the prompt's first row.
  void redrawAll(std::size_t rowsUp);
  void place(std::size_t cursor);
  void belowLine();
  std::size_t wordLeft() const;
  std::size_t wordRight() const;
  // Where the word before the cursor starts when only spaces and tabs part
  // words, as the terminal's word erase takes them.
  std::size_t blankWordLeft() const;
  void transpose();

  EditorTerminal& terminal_;
  LineSetup setup_;
  LineText text_;
  std::size_t columns_;
  std::size_t rows_;  // the window's height; 0 when unknown, which sets no limit
  // The rows of the prompt and the line that the cursor may move to: the
  // one at the window's top, and the lowest the screen has (drawn, or a
  // row of the window below the top one).
  std::size_t top_ = 0;
  std::size_t lowest_ = 0;
  std::size_t promptCells_;  // the prompt's width, where the line's first cell is
  std::string line_;
  std::size_t cursor_ = 0;  // a byte index into line_, at a cluster's start
  // The screen's picture of the line: each cluster's first byte and first
  // cell (counted from the prompt's first row), its width, and whether it
  // is unsure; then the line's end.
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> cells_;
  std::vector<std::size_t> widths_;
  std::vector<bool> unsure_;
  std::size_t unsureCount_ = 0;
  std::size_t shown_;          // the cell of the cursor on screen
  std::string pending_;        // bytes not yet in the line
  bool typedPending_ = false;  // they were typed, not pasted
  bool quoteNext_ = false;     // Ctrl+V was typed: the next byte is text
  // The entries Up and Down move through: the history, the offered line
  // when there is one, and the new line last. An entry edited while shown
  // keeps its edits until the line ends (as readline's do); the history
  // itself is not changed.
  std::size_t entries_;
  std::size_t entry_;
  std::unordered_map<std::size_t, std::string> edited_;
};

}  // namespace kestrel::terminal
