#include "terminal/line_editor.h"

namespace kestrel::terminal {

namespace {

constexpr unsigned char kDel = 0x7f;

bool isControl(unsigned char byte) {
  return byte < 0x20 || byte == kDel;
}

// A byte of a word, as readline's word moves take it: letters and digits,
// and every byte above 127, which belongs to a letter of some code set.
bool inWord(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 0x80 || (value >= '0' && value <= '9') || (value >= 'a' && value <= 'z') ||
         (value >= 'A' && value <= 'Z');
}

}  // namespace

LineEditor::LineEditor(EditorTerminal& terminal, const LineSetup& setup)
    : terminal_(terminal),
      setup_(setup),
      text_(setup.utf8, setup.controls),
      columns_(terminal.columns()),
      start_(text_.width(setup.prompt, true) % columns_),
      shown_(start_),
      entries_((setup.history != nullptr ? setup.history->size() : 0) +
               (setup.offered.empty() ? 1 : 2)),
      entry_(entries_ - 1) {}

void LineEditor::showAgain() {
  std::string out;
  const std::string_view prompt = setup_.prompt;
  for (std::size_t at = 0; at < prompt.size();) {
    if (prompt[at] == '\t' || prompt[at] == '\r') {
      out.push_back(prompt[at++]);  // they move the cursor, as they did
    } else {
      at += text_.show(out, prompt, at);
    }
  }
  terminal_.write(out);
  shown_ = start_;
  redraw();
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
  terminal_.write(out);
}

void LineEditor::place(std::size_t cursor) {
  cursor_ = cursor;
  std::string out;
  moveTo(out, offsetOf(cursor_));
  terminal_.write(out);
}

void LineEditor::type(unsigned char byte) {
  line_.insert(cursor_, 1, static_cast<char>(byte));
  ++cursor_;
  // A byte of a UTF-8 character (or of a UTF-8 C1 control) is shown with the
  // whole character, a byte that turns out to start none shows by itself,
  // and a control shows in its visible form: the line is shown anew.
  const auto before = [this] { return static_cast<unsigned char>(line_[cursor_ - 2]); };
  if (cursor_ != line_.size() || isControl(byte) ||
      (text_.joinsBytes() && (byte >= 0x80 || (cursor_ > 1 && before() >= 0x80)))) {
    redraw();
    return;
  }
  // At the end of the line the byte is only echoed, as the terminal would.
  std::string out;
  text_.show(out, line_, cursor_ - 1);
  shown_ = offsetOf(cursor_);
  if (shown_ % columns_ == 0) {
    out += "\r\n";
  }
  terminal_.write(out);
}

void LineEditor::insert(std::string_view bytes) {
  line_.insert(cursor_, bytes);
  cursor_ += bytes.size();
  redraw();
}

void LineEditor::erase(std::size_t from, std::size_t to, bool kill) {
  if (from < to) {
    if (kill && setup_.killed != nullptr) {
      setup_.killed->assign(line_, from, to - from);
    }
    line_.erase(from, to - from);
    cursor_ = from;
    redraw();
  }
}

void LineEditor::recall(std::size_t entry) {
  edited_[entry_] = line_;
  entry_ = entry;
  if (const auto found = edited_.find(entry); found != edited_.end()) {
    line_ = found->second;
  } else {
    const std::size_t fromHistory = setup_.history != nullptr ? setup_.history->size() : 0;
    line_ = entry < fromHistory ? (*setup_.history)[entry] : std::string(setup_.offered);
  }
  cursor_ = line_.size();
  redraw();
}

void LineEditor::belowLine() {
  std::string out;
  moveTo(out, offsetOf(line_.size()));
  if (shown_ == start_ || shown_ % columns_ != 0) {
    out += "\r\n";
  }
  terminal_.write(out);
}

std::size_t LineEditor::wordLeft() const {
  std::size_t at = cursor_;
  while (at > 0 && !inWord(line_[at - 1])) {
    --at;
  }
  while (at > 0 && inWord(line_[at - 1])) {
    --at;
  }
  return at;
}

std::size_t LineEditor::wordRight() const {
  std::size_t at = cursor_;
  while (at < line_.size() && !inWord(line_[at])) {
    ++at;
  }
  while (at < line_.size() && inWord(line_[at])) {
    ++at;
  }
  return at;
}

// Swaps the character before the cursor with the one under it and moves on;
// at the line's end, the two before the cursor, as readline does.
void LineEditor::transpose() {
  if (cursor_ == 0 || line_.size() < 2) {
    return;
  }
  std::size_t second = cursor_ == line_.size() ? text_.before(line_, cursor_) : cursor_;
  if (second == 0) {
    return;
  }
  const std::size_t first = text_.before(line_, second);
  const std::size_t end = second + text_.length(line_, second);
  const std::string swapped =
      line_.substr(second, end - second) + line_.substr(first, second - first);
  line_.replace(first, end - first, swapped);
  cursor_ = end;
  redraw();
}

void LineEditor::namedKey(const InputEvent& event) {
  switch (event.key) {
    case NamedKey::kLeft:
      if (cursor_ > 0) {
        place(text_.before(line_, cursor_));
      }
      break;
    case NamedKey::kRight:
      if (cursor_ < line_.size()) {
        place(cursor_ + text_.length(line_, cursor_));
      }
      break;
    case NamedKey::kHome:
      place(0);
      break;
    case NamedKey::kEnd:
      place(line_.size());
      break;
    case NamedKey::kUp:
      if (entry_ > 0) {
        recall(entry_ - 1);
      }
      break;
    case NamedKey::kDown:
      if (entry_ + 1 < entries_) {
        recall(entry_ + 1);
      }
      break;
    case NamedKey::kDelete:
      if (cursor_ < line_.size()) {
        erase(cursor_, cursor_ + text_.length(line_, cursor_), false);
      }
      break;
    case NamedKey::kWordLeft:
      place(wordLeft());
      break;
    case NamedKey::kWordRight:
      place(wordRight());
      break;
    case NamedKey::kDeleteWord:
      erase(cursor_, wordRight(), true);
      break;
    case NamedKey::kAlt:
      if (event.byte == 'b' || event.byte == 'B') {
        place(wordLeft());
      } else if (event.byte == 'f' || event.byte == 'F') {
        place(wordRight());
      } else if (event.byte == 'd' || event.byte == 'D') {
        erase(cursor_, wordRight(), true);
      }
      break;
    default:
      break;  // Escape and the keys the editor has no use for
  }
}

bool LineEditor::typedKey(unsigned char byte, EditedLine& ended, bool& done) {
  const TerminalKeys& keys = setup_.keys;
  const auto is = [byte](unsigned char key) { return key != 0 && byte == key; };
  // The terminal's own keys first: its erase key may be Ctrl+H or DEL.
  if (is(keys.interrupt) || is(keys.quit) || is(keys.suspend)) {
    const SignalKey key = is(keys.interrupt) ? SignalKey::kInterrupt
                          : is(keys.quit)    ? SignalKey::kQuit
                                             : SignalKey::kSuspend;
    belowLine();
    terminal_.signal(key);
    showAgain();  // continued after a stop
    return true;
  }
  if (is(keys.endOfFile)) {
    if (line_.empty()) {
      belowLine();
      ended = EditedLine::kEnded;
      done = true;
    } else if (cursor_ < line_.size()) {
      erase(cursor_, cursor_ + text_.length(line_, cursor_), false);
    }
    return true;
  }
  if (is(keys.erase) || byte == 0x08 || byte == kDel) {
    if (cursor_ > 0) {
      erase(text_.before(line_, cursor_), cursor_, false);
    }
    return true;
  }
  if (is(keys.kill) || byte == 0x15) {  // Ctrl+U
    erase(0, cursor_, true);
    return true;
  }
  if (is(keys.wordErase) || byte == 0x17) {  // Ctrl+W: back to a space or tab
    std::size_t from = cursor_;
    while (from > 0 && (line_[from - 1] == ' ' || line_[from - 1] == '\t')) {
      --from;
    }
    while (from > 0 && line_[from - 1] != ' ' && line_[from - 1] != '\t') {
      --from;
    }
    erase(from, cursor_, true);
    return true;
  }
  InputEvent moved;
  moved.kind = InputEvent::Kind::kKey;
  switch (byte) {
    case 0x01:  // Ctrl+A
      moved.key = NamedKey::kHome;
      break;
    case 0x05:  // Ctrl+E
      moved.key = NamedKey::kEnd;
      break;
    case 0x02:  // Ctrl+B
      moved.key = NamedKey::kLeft;
      break;
    case 0x06:  // Ctrl+F
      moved.key = NamedKey::kRight;
      break;
    case 0x10:  // Ctrl+P
      moved.key = NamedKey::kUp;
      break;
    case 0x0e:  // Ctrl+N
      moved.key = NamedKey::kDown;
      break;
    case 0x0b:  // Ctrl+K
      erase(cursor_, line_.size(), true);
      return true;
    case 0x0c:  // Ctrl+L
      showAgain();
      return true;
    case 0x14:  // Ctrl+T
      transpose();
      return true;
    case 0x19:  // Ctrl+Y
      if (setup_.killed != nullptr && !setup_.killed->empty()) {
        insert(*setup_.killed);
      }
      return true;
    case 0x16:  // Ctrl+V
      quoteNext_ = true;
      return true;
    default:
      return isControl(byte);  // a typed control that edits nothing is not stored
  }
  namedKey(moved);
  return true;
}

EditedLine LineEditor::run(std::string& line) {
  EditedLine ended = EditedLine::kLine;
  for (bool done = false; !done;) {
    const InputEvent event = terminal_.next();
    switch (event.kind) {
      case InputEvent::Kind::kClosed:
        ended = line_.empty() ? EditedLine::kEnded : EditedLine::kLine;
        done = true;
        break;
      case InputEvent::Kind::kLineEnd:
        if (quoteNext_ && !event.pasted) {
          quoteNext_ = false;
          type(event.byte);
          break;
        }
        belowLine();
        if (setup_.history != nullptr && !line_.empty() &&
            (setup_.history->empty() || setup_.history->back() != line_)) {
          setup_.history->push_back(line_);
        }
        done = true;
        break;
      case InputEvent::Kind::kByte:
        if (event.pasted || quoteNext_ || !typedKey(event.byte, ended, done)) {
          quoteNext_ = false;
          type(event.byte);
        }
        break;
      case InputEvent::Kind::kKey:
        quoteNext_ = false;
        namedKey(event);
        break;
      case InputEvent::Kind::kPasteStart:
      case InputEvent::Kind::kPasteEnd:
        break;
    }
  }
  line = ended == EditedLine::kEnded ? std::string() : line_;
  return ended;
}

}  // namespace kestrel::terminal
