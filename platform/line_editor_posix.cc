// The line editor of a POSIX terminal. The line is a byte string and stays
// one: every edit inserts or removes whole bytes, so what is stored is
// exactly what was typed, in any locale. The locale of the environment only
// says where a character ends and how wide it is on screen: in a UTF-8
// locale a valid UTF-8 sequence is one character, any other byte is one;
// elsewhere (the C locale, ISO-8859-1) every byte is one character one
// column wide, shown as it came, as the terminal's own echo shows it.
// Control bytes show as ^X. Keys are read one byte per read, and a line
// ends at its Enter, so lines and keys typed or pasted after it stay queued
// for the next read. The echo comes from the editor: the terminal's own echo
// and line input are off while a line is edited, its signal keys are not
// (Ctrl+C and Ctrl+Z act as before).
#include <langinfo.h>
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

#include "platform/terminal.h"
#include "platform/terminal_modes_posix.h"

namespace kestrel::terminal {

namespace {

// The lines typed in this run, oldest first; kept in memory only.
std::vector<std::string> gHistory;
// The last line ended at a lone CR: a LF right behind it belongs to it.
bool gDropLineFeed = false;
// A bracketed paste began and has not ended yet.
bool gPasteOpen = false;

constexpr unsigned char kEscape = 0x1b;
constexpr unsigned char kCtrlA = 0x01, kCtrlB = 0x02, kCtrlE = 0x05, kCtrlF = 0x06;
constexpr unsigned char kCtrlH = 0x08, kCtrlK = 0x0b, kCtrlN = 0x0e, kCtrlP = 0x10;
constexpr unsigned char kCtrlU = 0x15, kCtrlW = 0x17, kDel = 0x7f;

enum class Key {
  kByte,  // a byte to insert
  kEnter,
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kUp,
  kDown,
  kKillToEnd,
  kKillToStart,
  kKillWord,
  kEndOfInput,  // the terminal's end-of-file key
  kPasteStart,
  kPasteEnd,
  kIgnored,  // a key sequence the editor has no use for
  kClosed,   // the terminal is gone
};

struct Input {
  Key key;
  unsigned char byte = 0;
};

// The environment's character type, made once; the program itself keeps the
// C locale, so nothing else changes with it.
locale_t editingLocale() {
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    return made != static_cast<locale_t>(0)
               ? made
               : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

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
        utf8_(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0),
        prompt_(prompt),
        columns_(terminalColumns()),
        start_(widthOf(prompt_, true) % columns_),
        shown_(start_),
        continues_(continues()) {}

  EditedLine run(std::string& line);

 private:
  static std::size_t terminalColumns() {
    winsize size{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  }

  bool readByte(unsigned char& byte);
  Input nextInput();
  Input sequence();
  std::size_t charLength(std::string_view text, std::size_t at) const;
  std::size_t charBefore(std::size_t at) const;
  std::size_t widthOf(std::string_view text, bool prompt) const;
  void show(std::string& out, std::string_view character) const;
  std::size_t offsetOf(std::size_t index) const {
    return start_ + widthOf({line_.data(), index}, false);
  }
  void moveTo(std::string& out, std::size_t offset);
  void type(unsigned char byte);
  void erase(std::size_t from, std::size_t to);
  void recall(std::size_t entry);
  void redraw();
  void place(std::size_t cursor);
  void write(const std::string& out) const;

  int fd_;
  termios modes_;
  bool utf8_;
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
        write(prompt_);
        shown_ = start_;
        redraw();
      }
      continue;
    }
    return false;
  }
}

Input LineEditor::sequence() {
  unsigned char byte;
  if (!readByte(byte)) {
    return {Key::kClosed};
  }
  if (byte != '[' && byte != 'O') {
    return {Key::kIgnored};  // Escape with a key (Alt+key): nothing here
  }
  const bool controlSequence = byte == '[';
  std::string parameters;
  for (;;) {
    if (!readByte(byte)) {
      return {Key::kClosed};
    }
    if (byte >= 0x40 && byte <= 0x7e) {
      break;  // the final byte
    }
    if (byte < 0x20 || !controlSequence) {
      return {Key::kIgnored};  // broken off
    }
    if (parameters.size() < 16) {
      parameters.push_back(static_cast<char>(byte));
    }
  }
  switch (byte) {
    case 'A':
      return {Key::kUp};
    case 'B':
      return {Key::kDown};
    case 'C':
      return {Key::kRight};
    case 'D':
      return {Key::kLeft};
    case 'H':
      return {Key::kHome};
    case 'F':
      return {Key::kEnd};
    case '~':
      if (parameters == "1" || parameters == "7")
        return {Key::kHome};
      if (parameters == "4" || parameters == "8")
        return {Key::kEnd};
      if (parameters == "3")
        return {Key::kDelete};
      if (parameters == "200")
        return {Key::kPasteStart};
      if (parameters == "201")
        return {Key::kPasteEnd};
      return {Key::kIgnored};
    default:
      return {Key::kIgnored};
  }
}

Input LineEditor::nextInput() {
  unsigned char byte;
  if (!readByte(byte)) {
    return {Key::kClosed};
  }
  if (byte == '\r' || byte == '\n') {
    return {Key::kEnter, byte};
  }
  if (byte == kEscape) {
    const Input input = sequence();
    // Inside a paste only its end counts; every other sequence is dropped.
    return gPasteOpen && input.key != Key::kPasteEnd && input.key != Key::kClosed
               ? Input{Key::kIgnored}
               : input;
  }
  if (gPasteOpen) {
    return {Key::kByte, byte};  // pasted text is text, whatever its bytes
  }
  // The terminal's own editing keys count too; a key set to 0 is switched off.
  const auto is = [&](int key) { return byte != 0 && byte == modes_.c_cc[key]; };
  if (is(VERASE) || byte == kDel || byte == kCtrlH)
    return {Key::kBackspace};
  if (is(VEOF))
    return {Key::kEndOfInput};
  if (is(VKILL) || byte == kCtrlU)
    return {Key::kKillToStart};
  if (is(VWERASE) || byte == kCtrlW)
    return {Key::kKillWord};
  switch (byte) {
    case kCtrlA:
      return {Key::kHome};
    case kCtrlE:
      return {Key::kEnd};
    case kCtrlB:
      return {Key::kLeft};
    case kCtrlF:
      return {Key::kRight};
    case kCtrlP:
      return {Key::kUp};
    case kCtrlN:
      return {Key::kDown};
    case kCtrlK:
      return {Key::kKillToEnd};
    default:
      return {Key::kByte, byte};
  }
}

std::size_t LineEditor::charLength(std::string_view text, std::size_t at) const {
  if (!utf8_ || static_cast<unsigned char>(text[at]) < 0x80) {
    return 1;
  }
  std::mbstate_t state{};
  wchar_t character;
  const std::size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
  return length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) ||
                 length == 0
             ? 1
             : length;
}

std::size_t LineEditor::charBefore(std::size_t at) const {
  for (std::size_t back = 4; back > 1; --back) {
    if (back <= at && charLength({line_.data(), at}, at - back) == back) {
      return at - back;
    }
  }
  return at - 1;
}

std::size_t LineEditor::widthOf(std::string_view text, bool prompt) const {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = charLength(text, at);
    const auto byte = static_cast<unsigned char>(text[at]);
    if (prompt && byte == '\r') {
      width = 0;
    } else if (prompt && byte == '\t') {
      width = (width / 8 + 1) * 8;
    } else if (byte < 0x20 || byte == kDel) {
      width += 2;
    } else if (length == 1) {
      width += 1;
    } else {
      std::mbstate_t state{};
      wchar_t character = 0;
      std::mbrtowc(&character, text.data() + at, length, &state);
      const int columns = wcwidth(character);
      width += columns < 0 ? 1 : static_cast<std::size_t>(columns);
    }
    at += length;
  }
  return width;
}

void LineEditor::show(std::string& out, std::string_view character) const {
  const auto byte = static_cast<unsigned char>(character[0]);
  if (byte < 0x20 || byte == kDel) {
    out.push_back('^');
    out.push_back(static_cast<char>(byte ^ 0x40));
    return;
  }
  if (character.size() > 1) {
    std::mbstate_t state{};
    wchar_t wide = 0;
    std::mbrtowc(&wide, character.data(), character.size(), &state);
    if (wcwidth(wide) < 0) {
      out.push_back('?');  // a control character outside ASCII
      return;
    }
  }
  out.append(character);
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
    const std::size_t length = charLength(line_, at);
    show(out, {line_.data() + at, length});
    at += length;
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
  if (cursor_ != line_.size()) {
    redraw();
    return;
  }
  // At the end of the line the byte is only echoed, as the terminal would.
  std::string out;
  show(out, {line_.data() + cursor_ - 1, 1});  // a byte above 127 goes as it is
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
    const Input input = nextInput();
    const bool lineFeedAfterCr =
        first && gDropLineFeed && input.key == Key::kEnter && input.byte == '\n';
    first = false;
    if (lineFeedAfterCr) {
      gDropLineFeed = false;
      continue;
    }
    gDropLineFeed = false;
    switch (input.key) {
      case Key::kClosed:
        line = line_;
        return line_.empty() ? EditedLine::kEnded : EditedLine::kLine;
      case Key::kEndOfInput:
        if (line_.empty()) {
          line.clear();
          return EditedLine::kEnded;
        }
        erase(cursor_, cursor_ < line_.size() ? cursor_ + charLength(line_, cursor_) : cursor_);
        break;
      case Key::kEnter: {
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
      case Key::kByte:
        type(input.byte);
        break;
      case Key::kBackspace:
        if (cursor_ > 0)
          erase(charBefore(cursor_), cursor_);
        break;
      case Key::kDelete:
        if (cursor_ < line_.size())
          erase(cursor_, cursor_ + charLength(line_, cursor_));
        break;
      case Key::kLeft:
        if (cursor_ > 0)
          place(charBefore(cursor_));
        break;
      case Key::kRight:
        if (cursor_ < line_.size())
          place(cursor_ + charLength(line_, cursor_));
        break;
      case Key::kHome:
        place(0);
        break;
      case Key::kEnd:
        place(line_.size());
        break;
      case Key::kUp:
        if (entry_ > 0)
          recall(entry_ - 1);
        break;
      case Key::kDown:
        if (entry_ < gHistory.size())
          recall(entry_ + 1);
        break;
      case Key::kKillToEnd:
        line_.erase(cursor_), redraw();
        break;
      case Key::kKillToStart:
        erase(0, cursor_);
        break;
      case Key::kKillWord: {
        std::size_t from = cursor_;
        while (from > 0 && (line_[from - 1] == ' ' || line_[from - 1] == '\t'))
          --from;
        while (from > 0 && line_[from - 1] != ' ' && line_[from - 1] != '\t')
          --from;
        erase(from, cursor_);
        break;
      }
      case Key::kPasteStart:
        gPasteOpen = true;
        break;
      case Key::kPasteEnd:
        gPasteOpen = false;
        break;
      case Key::kIgnored:
        break;
    }
  }
}

bool cursorCanMove() {
  const char* name = std::getenv("TERM");
  return name == nullptr || std::strcmp(name, "dumb") != 0;
}

}  // namespace

bool pasteOpen() {
  return gPasteOpen;
}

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
    LocaleHeld locale(editingLocale());
    LineEditor editor(fd, saved, prompt);
    read = editor.run(line);
  }
  releaseModes();
  return read;
}

}  // namespace kestrel::terminal
