#include "terminal/line_editor.h"

#include <algorithm>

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
      columns_(std::max<std::size_t>(terminal.columns(), 1)),
      rows_(terminal.rows()),
      promptCells_(text_.promptWidth(setup.prompt)),
      shown_(promptCells_),
      entries_((setup.history != nullptr ? setup.history->size() : 0) +
               (setup.offered.empty() ? 1 : 2)),
      entry_(entries_ - 1) {
  lowest_ = promptRows() - 1;
  layout(0);
}

void LineEditor::layout(std::size_t k) {
  k = std::min(k, starts_.empty() ? 0 : starts_.size() - 1);
  for (std::size_t i = k; i < unsure_.size(); ++i) {
    unsureCount_ -= unsure_[i] ? 1 : 0;
  }
  std::size_t at = k == 0 ? 0 : starts_[k];
  std::size_t cell = k == 0 ? promptCells_ : cells_[k];
  starts_.resize(k);
  cells_.resize(k);
  widths_.resize(k);
  unsure_.resize(k);
  while (at < line_.size()) {
    const LineText::Cluster cluster = text_.cluster(line_, at);
    // A character too wide for what is left of the row goes to the next
    // one, as the terminal puts it; the cells it leaves stay empty.
    if (cluster.columns > 0 && cell % columns_ + cluster.columns > columns_) {
      cell = (cell / columns_ + 1) * columns_;
    }
    starts_.push_back(at);
    cells_.push_back(cell);
    widths_.push_back(cluster.columns);
    unsure_.push_back(cluster.unsure);
    unsureCount_ += cluster.unsure ? 1 : 0;
    cell += cluster.columns;
    at += cluster.length;
  }
  starts_.push_back(line_.size());
  cells_.push_back(cell);
}

std::size_t LineEditor::clusterOf(std::size_t at) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), at);
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

std::size_t LineEditor::startBefore() const {
  const std::size_t k = clusterOf(cursor_);
  return starts_[k] < cursor_ || k == 0 ? starts_[k] : starts_[k - 1];
}

std::size_t LineEditor::startAfter() const {
  return starts_[std::min(clusterOf(cursor_) + 1, starts_.size() - 1)];
}

void LineEditor::replace(std::size_t from, std::size_t to, std::string_view text) {
  const bool wasUnsure = unsureCount_ > 0;
  const bool tail = to < line_.size();
  // The edit may finish or break a character that began up to a
  // character's length before it, and what it makes of it may be a mark or
  // a joiner that joins the cluster before. The cluster that holds the byte
  // that far back keeps its start: the clusters are measured anew from it.
  const std::size_t first =
      clusterOf(from > LineText::kLongestCharacter ? from - LineText::kLongestCharacter : 0);
  // The clusters from there to the one that holds the edit, as they were.
  const std::size_t held = clusterOf(from);
  const std::vector<std::size_t> starts(starts_.begin() + first, starts_.begin() + held + 1);
  const std::vector<std::size_t> widths(widths_.begin() + first, widths_.begin() + held);
  line_.replace(from, to - from, text);
  layout(first);
  const std::size_t end = from + text.size();
  cursor_ = starts_[clusterOf(end)];
  if (cursor_ < end) {
    cursor_ = starts_[clusterOf(end) + 1];  // the end of the cluster the text joined
  }
  if (wasUnsure || unsureCount_ > 0) {
    draw(0, true);  // the terminal's drawing of marks is not known: all of it anew
    return;
  }
  // Drawn from the first cluster the edit changed: the one that holds it,
  // or one before it that it changed.
  std::size_t changed = first;
  const std::size_t holding = clusterOf(from);
  while (changed < holding && changed - first < widths.size() &&
         starts_[changed + 1] == starts[changed + 1 - first] &&
         widths_[changed] == widths[changed - first]) {
    ++changed;
  }
  draw(changed, tail || to > from);
}

void LineEditor::erase(std::size_t from, std::size_t to, bool kill) {
  if (from < to) {
    if (kill && setup_.killed != nullptr) {
      setup_.killed->assign(line_, from, to - from);
    }
    replace(from, to, {});
  }
}

void LineEditor::setLine(std::string line) {
  line_ = std::move(line);
  cursor_ = line_.size();
  layout(0);
  draw(0, true);
}

void LineEditor::take(unsigned char byte, bool pasted) {
  pending_.push_back(static_cast<char>(byte));
  typedPending_ = !pasted;
  if (pasted || text_.unfinished(pending_)) {
    return;  // the rest of the paste, or of the character, is on its way
  }
  flush();
}

void LineEditor::flush() {
  if (!pending_.empty()) {
    const std::string text = std::move(pending_);
    pending_.clear();
    replace(cursor_, cursor_, text);
  }
}

void LineEditor::recall(std::size_t entry) {
  edited_[entry_] = line_;
  entry_ = entry;
  if (const auto found = edited_.find(entry); found != edited_.end()) {
    setLine(found->second);
  } else {
    const std::size_t fromHistory = setup_.history != nullptr ? setup_.history->size() : 0;
    setLine(entry < fromHistory ? (*setup_.history)[entry] : std::string(setup_.offered));
  }
}

std::size_t LineEditor::wordLeft() const {
  std::size_t at = cursor_;
  while (at > 0 && !inWord(line_[at - 1])) {
    --at;
  }
  while (at > 0 && inWord(line_[at - 1])) {
    --at;
  }
  return starts_[clusterOf(at)];  // a mark of no width goes with its character
}

std::size_t LineEditor::wordRight() const {
  std::size_t at = cursor_;
  while (at < line_.size() && !inWord(line_[at])) {
    ++at;
  }
  while (at < line_.size() && inWord(line_[at])) {
    ++at;
  }
  const std::size_t k = clusterOf(at);
  return starts_[k] == at ? at : starts_[k + 1];
}

// Swaps the character before the cursor with the one under it and moves on;
// at the line's end, the two before the cursor, as readline does.
void LineEditor::transpose() {
  std::size_t k = clusterOf(cursor_);
  const std::size_t clusters = starts_.size() - 1;
  if (k == clusters) {
    --k;  // at the end: the last two
  }
  if (k == 0 || clusters < 2) {
    return;
  }
  const std::size_t first = starts_[k - 1], second = starts_[k], end = starts_[k + 1];
  const std::string swapped =
      line_.substr(second, end - second) + line_.substr(first, second - first);
  cursor_ = first;
  replace(first, end, swapped);
}

void LineEditor::namedKey(const InputEvent& event) {
  switch (event.key) {
    case NamedKey::kLeft:
      if (cursor_ > 0) {
        place(startBefore());
      }
      break;
    case NamedKey::kRight:
      if (cursor_ < line_.size()) {
        place(startAfter());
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
      erase(cursor_, startAfter(), false);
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
  if (!isControl(byte)) {
    return false;  // text
  }
  flush();  // a character begun before the key is whole or goes as it is
  const TerminalKeys& keys = setup_.keys;
  const auto is = [byte](unsigned char key) { return key != 0 && byte == key; };
  // The terminal's own keys first: its erase key may be Ctrl+H or DEL.
  if (is(keys.interrupt) || is(keys.quit) || is(keys.suspend)) {
    const SignalKey key = is(keys.interrupt) ? SignalKey::kInterrupt
                          : is(keys.quit)    ? SignalKey::kQuit
                                             : SignalKey::kSuspend;
    flush();
    belowLine();
    terminal_.signal(key);
    showAgain();  // continued after a stop: the prompt and the line below the shell's lines
    return true;
  }
  if (is(keys.endOfFile)) {
    if (line_.empty()) {
      belowLine();
      ended = EditedLine::kEnded;
      done = true;
    } else {
      erase(cursor_, startAfter(), false);
    }
    return true;
  }
  if (is(keys.erase) || byte == 0x08 || byte == kDel) {
    erase(startBefore(), cursor_, false);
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
      if (!redrawTall(true)) {
        redrawAll(upToTop());
      }
      return true;
    case 0x14:  // Ctrl+T
      transpose();
      return true;
    case 0x19:  // Ctrl+Y
      if (setup_.killed != nullptr && !setup_.killed->empty()) {
        replace(cursor_, cursor_, *setup_.killed);
      }
      return true;
    case 0x16:  // Ctrl+V
      quoteNext_ = true;
      return true;
    case 0x09:  // Tab: text the user typed, as the Windows console stores it
      return false;
    default:
      return isControl(byte);  // a typed control that edits nothing is not stored
  }
  namedKey(moved);
  return true;
}

EditedLine LineEditor::run(std::string& line) {
  EditedLine ended = EditedLine::kLine;
  for (bool done = false; !done;) {
    // A typed character's rest comes with it: a byte that begins one and
    // has nothing behind it within a key's time is no character, shown now.
    if (typedPending_ && !pending_.empty() && !terminal_.moreWithin(InputDecoder::kSequenceGapMs)) {
      flush();
    }
    const InputEvent event = terminal_.next();
    if (event.kind == InputEvent::Kind::kByte &&
        (event.pasted || quoteNext_ || !typedKey(event.byte, ended, done))) {
      quoteNext_ = false;
      take(event.byte, event.pasted);
      continue;
    }
    flush();
    switch (event.kind) {
      case InputEvent::Kind::kClosed:
        ended = line_.empty() ? EditedLine::kEnded : EditedLine::kLine;
        done = true;
        break;
      case InputEvent::Kind::kLineEnd:
        if (quoteNext_ && !event.pasted) {
          quoteNext_ = false;  // a line end is never a field's text: Ctrl+V Enter inserts nothing
          break;
        }
        belowLine();
        if (setup_.history != nullptr && !line_.empty() &&
            (setup_.history->empty() || setup_.history->back() != line_)) {
          setup_.history->push_back(line_);
        }
        done = true;
        break;
      case InputEvent::Kind::kKey:
        if (quoteNext_ && event.key == NamedKey::kEscape) {
          quoteNext_ = false;
          take(0x1b, false);  // Ctrl+V and Escape: the Escape's byte
          break;
        }
        quoteNext_ = false;
        namedKey(event);
        break;
      default:
        break;  // a typed key already done, or a paste's start or end
    }
  }
  line = ended == EditedLine::kEnded ? std::string() : line_;
  return ended;
}

}  // namespace kestrel::terminal
