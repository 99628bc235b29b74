// What the line editor draws: the line from a cluster on, the prompt and the
// line anew, and the cursor's moves.
//
// The editor's moves are relative to the cursor, and in a window lower
// than the prompt and the line a move above the window's top or below its
// bottom goes nowhere on a terminal, so the editor keeps the rows it
// may move to: the window's top row, as far as it knows it, and the lowest
// row the screen has. An edit or a move that would take the cursor out of
// them shows the rows around the cursor instead: from the window's top
// row, the screen cleared below, the rows of the prompt and the line that
// fit. Nothing is written into the bottom row's last cell but a character
// of the line, and nothing after it there, so the screen never scrolls.
#include <algorithm>

#include "terminal/line_editor.h"

namespace kestrel::terminal {

void LineEditor::moveTo(std::string& out, std::size_t cell) {
  const std::size_t fromRow = shown_ / columns_, toRow = cell / columns_;
  const std::size_t toColumn = cell % columns_;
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
  shown_ = cell;
}

void LineEditor::draw(std::size_t k, bool clear) {
  if (rows_ > 0 && !drawFits(k)) {
    showView(upToTop(), viewTop(rowOf(cells_[clusterOf(cursor_)])));
    return;
  }
  // From the end of the cluster before, which is on a row the screen has:
  // a character that goes to the next row gets there by the spaces written
  // up to the margin, never by a move to a row that may not be there yet,
  // and the clearing takes what was left at the old row's end.
  std::size_t cell = k == 0 ? promptCells_ : cells_[k - 1] + widths_[k - 1];
  std::string out;
  moveTo(out, cell);
  if (clear) {
    out += "\x1b[J";
  }
  const std::size_t clusters = starts_.size() - 1;
  for (std::size_t i = k; i < clusters; ++i) {
    if (cells_[i] > cell) {
      out.append(cells_[i] - cell, ' ');  // the cells a wide character left, to the margin
    }
    text_.show(out, line_, starts_[i], starts_[i + 1] - starts_[i]);
    cell = cells_[i] + widths_[i];
  }
  shown_ = cell;
  if (k < clusters && cell > 0) {
    lowest_ = std::max(lowest_, rowOf(cell - 1));
  }
  if (k < clusters && cell > cells_[k] && cell % columns_ == 0) {
    // The terminal waits at the margin: a space takes it to the next row,
    // as part of the same line (no erase: a terminal that re-wraps rows on
    // a new width would then take the rows apart), and goes back.
    out += " \r";
    lowest_ = std::max(lowest_, rowOf(cell));
  }
  if (rows_ > 0 && lowest_ + 1 > rows_) {
    top_ = std::max(top_, lowest_ + 1 - rows_);
  }
  moveTo(out, cells_[clusterOf(cursor_)]);
  terminal_.write(out);
}

void LineEditor::redrawAll(std::size_t rowsUp) {
  std::string out;
  if (rowsUp > 0) {
    out += "\x1b[" + std::to_string(rowsUp) + "A";
  }
  out += "\r\x1b[J";
  out.append(setup_.prompt);  // as the screen wrote it, its controls already visible
  shown_ = promptCells_;
  top_ = 0;
  lowest_ = promptRows() - 1;
  if (promptCells_ > 0 && promptCells_ % columns_ == 0) {
    out += " \r";
    lowest_ = rowOf(promptCells_);
  }
  terminal_.write(out);
  layout(0);
  draw(0, false);
}

void LineEditor::showAgain() {
  columns_ = std::max<std::size_t>(terminal_.columns(), 1);
  rows_ = terminal_.rows();
  if (!redrawTall(false)) {
    redrawAll(0);
  }
}

void LineEditor::resized() {
  const std::size_t columns = std::max<std::size_t>(terminal_.columns(), 1);
  // The terminal has moved the prompt and the line to the new width, the
  // cursor with the cell it was on: its row from the prompt's is that
  // cell's over the new width.
  const std::size_t rowsUp = shown_ / columns;
  columns_ = columns;
  rows_ = terminal_.rows();
  if (redrawTall(false)) {
    return;
  }
  if (rows_ > 0 && top_ > 0) {
    // The prompt's first row may be above the window: line feeds take the
    // cursor to the bottom row, the window's top as many rows above.
    terminal_.write(std::string(rows_ - 1, '\n'));
    redrawAll(rows_ - 1);
  } else {
    redrawAll(rowsUp);
  }
}

void LineEditor::place(std::size_t cursor) {
  cursor_ = cursor;
  const std::size_t cell = cells_[clusterOf(cursor_)];
  if (rows_ > 0 && cell != shown_ && !inView(cell)) {
    showView(upToTop(), viewTop(rowOf(cell)));
    return;
  }
  std::string out;
  moveTo(out, cell);
  terminal_.write(out);
}

void LineEditor::belowLine() {
  if (rows_ > 0 && !inView(cells_.back())) {
    const std::size_t at = cursor_;
    place(line_.size());  // the line's end into view
    cursor_ = at;
  }
  std::string out;
  moveTo(out, cells_.back());
  if (cells_.back() == promptCells_ || cells_.back() % columns_ != 0) {
    out += "\r\n";
  }
  terminal_.write(out);
}

bool LineEditor::inView(std::size_t cell) const {
  return rowOf(cell) >= top_ && rowOf(cell) <= lowest_;
}

bool LineEditor::drawFits(std::size_t k) const {
  if (top_ > 0 && rowsUsed() <= rows_) {
    return false;  // the line fits again: shown from the window's top with the prompt
  }
  const std::size_t start = k == 0 ? promptCells_ : cells_[k - 1] + widths_[k - 1];
  // The row below the lowest is reached only by writing on from its margin.
  const bool wraps = start == shown_ && start % columns_ == 0;
  if (rowOf(start) < top_ || (rowOf(start) > lowest_ && !wraps)) {
    return false;
  }
  // Writing to the line's end scrolls the window up to the end's row.
  const std::size_t lowest = std::max(lowest_, rowOf(cells_.back()));
  const std::size_t top = std::max(top_, lowest + 1 > rows_ ? lowest + 1 - rows_ : 0);
  return rowOf(cells_[clusterOf(cursor_)]) >= top;
}

std::size_t LineEditor::viewTop(std::size_t cursorRow) const {
  const std::size_t used = rowsUsed();
  if (used <= rows_) {
    return 0;
  }
  std::size_t top = top_;
  if (cursorRow < top) {
    top = cursorRow;
  } else if (cursorRow >= top + rows_) {
    top = cursorRow + 1 - rows_;
  }
  top = std::min(top, used - rows_);  // no blank rows below the line's end
  if (top > 0 && top < promptRows()) {
    // The prompt is drawn whole or not at all.
    top = cursorRow < rows_ ? 0 : std::min(cursorRow, promptRows());
  }
  return top;
}

void LineEditor::showView(std::size_t up, std::size_t top) {
  std::string out;
  if (up > 0) {
    out += "\x1b[" + std::to_string(up) + "A";
  }
  out += "\r\x1b[J";
  top_ = top;
  lowest_ = top + rows_ - 1;
  const std::size_t first = top * columns_, past = (top + rows_) * columns_;
  std::size_t cell = first;
  if (top == 0) {
    out.append(setup_.prompt);
    cell = promptCells_;
  }
  const std::size_t clusters = starts_.size() - 1;
  auto i = static_cast<std::size_t>(
      std::lower_bound(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(clusters),
                       std::max(cell, promptCells_)) -
      cells_.begin());
  for (; i < clusters && cells_[i] + widths_[i] <= past; ++i) {
    if (cells_[i] > cell) {
      out.append(cells_[i] - cell, ' ');
    }
    text_.show(out, line_, starts_[i], starts_[i + 1] - starts_[i]);
    cell = cells_[i] + widths_[i];
  }
  // At a row's last cell the terminal waits at the margin: back to the
  // row's start, where the cursor is known to be.
  if (cell > first && cell % columns_ == 0) {
    out += '\r';
    cell -= columns_;
  }
  shown_ = cell;
  moveTo(out, cells_[clusterOf(cursor_)]);
  terminal_.write(out);
}

bool LineEditor::redrawTall(bool placeKnown) {
  layout(0);
  if (rows_ == 0 || rowsUsed() <= rows_) {
    return false;
  }
  std::size_t up = upToTop();
  if (!placeKnown) {
    // Where the cursor is in the window is not known: line feeds take it
    // to the bottom row, whatever row it was on, and the top is as many
    // rows above.
    terminal_.write(std::string(rows_ - 1, '\n'));
    up = rows_ - 1;
    top_ = 0;
  }
  showView(up, viewTop(rowOf(cells_[clusterOf(cursor_)])));
  return true;
}

}  // namespace kestrel::terminal
