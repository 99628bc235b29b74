#include "terminal/line_editor.h"

#include <algorithm>

namespace kestrel::terminal {

namespace {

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

std::size_t LineEditor::blankWordLeft() const {
  std::size_t from = cursor_;
  while (from > 0 && (line_[from - 1] == ' ' || line_[from - 1] == '\t')) {
    --from;
  }
  while (from > 0 && line_[from - 1] != ' ' && line_[from - 1] != '\t') {
    --from;
  }
  return from;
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

}  // namespace kestrel::terminal
