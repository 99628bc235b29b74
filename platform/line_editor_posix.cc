// The line editor of a POSIX terminal. The line is a byte string and stays
// one: every edit inserts or removes whole characters' bytes (line_text.h
// says where one ends in the environment's locale), so what is stored is
// exactly what was typed, in any locale. Keys are read one byte per read,
// and a line ends at its Enter, so lines and keys typed or pasted after it
// stay queued for the next read. The echo comes from the editor: the
// terminal's own echo and line input are off while a line is edited, its
// signal keys are not (Ctrl+C and Ctrl+Z act as before). Typing at the end
// of the line echoes each byte as the terminal would; any other edit shows
// the line anew from its start.
#include <locale.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/line_keys.h"
#include "platform/line_text.h"
#include "platform/terminal.h"
#include "platform/terminal_modes_posix.h"

namespace kestrel::terminal {

namespace {

// The lines typed in this run, oldest first; kept in memory only.
std::vector<std::string> gHistory;
// The last line ended at a lone CR: a LF right behind it belongs to it.
bool gDropLineFeed = false;
// Makes the locale the thread's while it lives.
class LocaleHeld {
 public:
  explicit LocaleHeld(locale_t locale) : before_(uselocale(locale)) {}
  ~LocaleHeld() { uselocale(before_); }

 private:
  locale_t before_;
};

class LineEditor {
 public:
  LineEditor(int fd, const termios& modes, std::string_view prompt)
      : fd_(fd),
        modes_(modes),
        utf8_(userLocaleIsUtf8()),
        text_(utf8_, controlsOf(stdout)),
        prompt_(prompt),
        columns_(terminalColumns()),
        start_(text_.width(prompt_, true) % columns_),
        shown_(start_),
        continues_(continues()) {}

  EditedLine run(std::string& line);

 private:
  static std::size_t terminalColumns() {
    winsize size{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  }

  bool readByte(unsigned char& byte);
  LineInput nextInput();
  std::size_t offsetOf(std::size_t index) const {
    return start_ + text_.width({line_.data(), index}, false);
  }
  void moveTo(std::string& out, std::size_t offset);
  void type(unsigned char byte);
  void erase(std::size_t from, std::size_t to);
  void recall(std::size_t entry);
  void redraw();
  void showAgain();
  void place(std::size_t cursor);
  void write(const std::string& out) const;

  int fd_;
  termios modes_;
  bool utf8_;
  LineText text_;
  std::string prompt_;
  std::size_t columns_;
  std::size_t start_;  // the column where the line starts, on the first of its rows
  std::size_t shown_;  // the cursor on screen, in columns from that row's start
  unsigned continues_;
  std::string line_;
  std::size_t cursor_ = 0;               // a byte index into line_
  std::size_t entry_ = gHistory.size();  // the line of gHistory shown, or size() for the new one
  std::string edited_;                   // the new line, while an older one is shown
};

bool LineEditor::readByte(unsigned char& byte) {
  for (;;) {
    const ssize_t got = read(fd_, &byte, 1);
    if (got == 1) {
      return true;
    }
    if (got < 0 && errno == EINTR) {
      if (continues() != continues_) {
        // Continued after a stop: the shell has written below the line, so
        // the prompt and the line are shown again where the cursor is now.
        continues_ = continues();
        showAgain();
      }
      continue;
    }
    return false;
  }
}

// Shows the prompt, as the screen wrote it, and the line where the cursor is.
void LineEditor::showAgain() {
  std::string out;
  for (std::size_t at = 0; at < prompt_.size();) {
    if (prompt_[at] == '\t' || prompt_[at] == '\r') {
      out.push_back(prompt_[at++]);  // they move the cursor, as they did
    } else {
      at += text_.show(out, prompt_, at);
    }
  }
  write(out);
  shown_ = start_;
  redraw();
}

LineInput LineEditor::nextInput() {
  TerminalKeys keys;
  keys.erase = modes_.c_cc[VERASE];
  keys.kill = modes_.c_cc[VKILL];
  keys.wordErase = modes_.c_cc[VWERASE];
  keys.endOfFile = modes_.c_cc[VEOF];
  return readLineKey([this](unsigned char& byte) { return readByte(byte); }, keys, pasteOpen());
}

void LineEditor::moveTo(std::string& out, std::size_t offset) {
  const std::size_t fromRow = shown_ / columns_, toRow = offset / columns_;
  const std::size_t toColumn = offset % columns_;
  if (toRow != fromRow) {
    out += "\x1b[" + std::to_string(toRow > fromRow ? toRow - fromRow : fromRow - toRow) +
           (toRow > fromRow ? "B" : "A");
  }
  if (toColumn != shown_ % columns_ || toRow != fromRow) {
    out += '\r';
    if (toColumn > 0) {
      out += "\x1b[" + std::to_string(toColumn) + "C";
    }
  }
  shown_ = offset;
}

// Shows the line anew from its start, and the cursor where it is.
void LineEditor::redraw() {
  std::string out;
  moveTo(out, start_);
  out += "\x1b[J";
  for (std::size_t at = 0; at < line_.size();) {
    at += text_.show(out, line_, at);
  }
  shown_ = offsetOf(line_.size());
  if (shown_ > start_ && shown_ % columns_ == 0) {
    out += "\r\n";  // the terminal waits at the margin; the cursor goes to the next row
  }
  moveTo(out, offsetOf(cursor_));
  write(out);
}

// Moves the cursor within the line, which stays as it is on screen.
void LineEditor::place(std::size_t cursor) {
  cursor_ = cursor;
  std::string out;
  moveTo(out, offsetOf(cursor_));
  write(out);
}

void LineEditor::type(unsigned char byte) {
  line_.insert(cursor_, 1, static_cast<char>(byte));
  ++cursor_;
  // A byte of a UTF-8 character (or of a UTF-8 C1 control) is shown with the
  // whole character, and a byte that turns out to start none shows by
  // itself: the line is shown anew.
  const auto before = [this] { return static_cast<unsigned char>(line_[cursor_ - 2]); };
  if (cursor_ != line_.size() ||
      (text_.joinsBytes() && (byte >= 0x80 || (cursor_ > 1 && before() >= 0x80)))) {
    redraw();
    return;
  }
  // At the end of the line the byte is only echoed, as the terminal would.
  std::string out;
  text_.show(out, line_, cursor_ - 1);  // a byte above 127 goes as it is
  shown_ = offsetOf(cursor_);
  if (shown_ % columns_ == 0) {
    out += "\r\n";
  }
  write(out);
}

void LineEditor::erase(std::size_t from, std::size_t to) {
  if (from < to) {
    line_.erase(from, to - from);
    cursor_ = from;
    redraw();
  }
}

void LineEditor::recall(std::size_t entry) {
  if (entry_ == gHistory.size()) {
    edited_ = line_;
  }
  entry_ = entry;
  line_ = entry == gHistory.size() ? edited_ : gHistory[entry];
  cursor_ = line_.size();
  redraw();
}

void LineEditor::write(const std::string& out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t put = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return;  // the echo is lost; the line is still read
    }
    done += static_cast<std::size_t>(put);
  }
}

EditedLine LineEditor::run(std::string& line) {
  bool first = true;
  for (;;) {
    const LineInput input = nextInput();
    const bool lineFeedAfterCr =
        first && gDropLineFeed && input.key == LineKey::kEnter && input.byte == '\n';
    first = false;
    if (lineFeedAfterCr) {
      gDropLineFeed = false;
      continue;
    }
    gDropLineFeed = false;
    switch (input.key) {
      case LineKey::kClosed:
        line = line_;
        return line_.empty() ? EditedLine::kEnded : EditedLine::kLine;
      case LineKey::kEndOfInput:
        if (line_.empty()) {
          line.clear();
          return EditedLine::kEnded;
        }
        erase(cursor_, cursor_ < line_.size() ? cursor_ + text_.length(line_, cursor_) : cursor_);
        break;
      case LineKey::kEnter: {
        std::string out;
        moveTo(out, offsetOf(line_.size()));
        if (shown_ == start_ || shown_ % columns_ != 0) {
          out += "\r\n";
        }
        write(out);
        gDropLineFeed = input.byte == '\r';
        if (!line_.empty() && (gHistory.empty() || gHistory.back() != line_)) {
          gHistory.push_back(line_);
        }
        line = line_;
        return EditedLine::kLine;
      }
      case LineKey::kByte:
        type(input.byte);
        break;
      case LineKey::kBackspace:
        if (cursor_ > 0) {
          erase(text_.before(line_, cursor_), cursor_);
        }
        break;
      case LineKey::kDelete:
        if (cursor_ < line_.size()) {
          erase(cursor_, cursor_ + text_.length(line_, cursor_));
        }
        break;
      case LineKey::kLeft:
        if (cursor_ > 0) {
          place(text_.before(line_, cursor_));
        }
        break;
      case LineKey::kRight:
        if (cursor_ < line_.size()) {
          place(cursor_ + text_.length(line_, cursor_));
        }
        break;
      case LineKey::kHome:
        place(0);
        break;
      case LineKey::kEnd:
        place(line_.size());
        break;
      case LineKey::kUp:
        if (entry_ > 0) {
          recall(entry_ - 1);
        }
        break;
      case LineKey::kDown:
        if (entry_ < gHistory.size()) {
          recall(entry_ + 1);
        }
        break;
      case LineKey::kKillToEnd:
        line_.erase(cursor_);
        redraw();
        break;
      case LineKey::kKillToStart:
        erase(0, cursor_);
        break;
      case LineKey::kKillWord: {
        std::size_t from = cursor_;
        while (from > 0 && (line_[from - 1] == ' ' || line_[from - 1] == '\t')) {
          --from;
        }
        while (from > 0 && line_[from - 1] != ' ' && line_[from - 1] != '\t') {
          --from;
        }
        erase(from, cursor_);
        break;
      }
      case LineKey::kPasteStart:
      case LineKey::kPasteEnd:
        notePaste(input.key == LineKey::kPasteStart);
        break;
      case LineKey::kIgnored:
        break;
    }
  }
}

bool cursorCanMove() {
  const char* name = std::getenv("TERM");
  return name == nullptr || std::strcmp(name, "dumb") != 0;
}

}  // namespace

EditedLine readEditedLine(std::FILE* stream, std::string_view prompt, std::string& line) {
  const int fd = fileno(stream);
  termios saved;
  if (fd < 0 || isatty(fd) != 1 || isatty(STDOUT_FILENO) != 1 || tcgetattr(fd, &saved) != 0 ||
      (saved.c_lflag & (ICANON | ECHO)) != (ICANON | ECHO) || !cursorCanMove()) {
    return EditedLine::kNotEdited;
  }
  termios editing = saved;
  editing.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  editing.c_cc[VMIN] = 1;
  editing.c_cc[VTIME] = 0;
  if (!holdModes(fd, saved, editing).ok()) {
    return EditedLine::kNotEdited;
  }
  EditedLine read;
  {
    LocaleHeld locale(userLocale());
    LineEditor editor(fd, saved, prompt);
    read = editor.run(line);
  }
  releaseModes();
  return read;
}

}  // namespace kestrel::terminal
