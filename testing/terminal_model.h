// A model of a terminal's screen, for tests of what the line editor draws: a
// grid of cells as wide as the terminal, the cursor, and the terminal's
// autowrap. A character written in the last column leaves the cursor there
// with a wrap pending, and the next printable one goes to the next row's
// start; a carriage return or a move drops the pending wrap. A wide
// character that does not fit in what is left of a row goes to the next
// one. Characters are decoded as UTF-8, their widths taken from the same
// source as the line editor's (userCharacter).
//
// A model with a height is a window of so many rows: a line feed or a wrap
// at its bottom row scrolls the top row off, and a move above its top or
// below its bottom is a fault. Without one, the rows go on down.
//
// The model takes only what the editor may write: text, CR, LF, and
// ESC[nA, ESC[nB, ESC[nC, ESC[J and ESC[K. Anything else, a move that would
// leave the rows drawn so far, and an erase while a wrap is pending (which
// terminals take differently) are noted as faults instead.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_device.h"

namespace kestrel::terminal {

class TerminalModel {
 public:
  explicit TerminalModel(std::size_t columns, std::size_t height = 0)
      : columns_(columns), height_(height), grid_(std::max<std::size_t>(height, 1), blankRow()) {}

  void write(std::string_view bytes) {
    unread_.append(bytes);
    std::size_t at = 0;
    while (at < unread_.size()) {
      const std::size_t used = step(std::string_view(unread_).substr(at));
      if (used == 0) {
        break;  // a sequence or a character not whole yet: the next write has the rest
      }
      at += used;
    }
    unread_.erase(0, at);
  }

  /// The screen's rows from the first, each its cells' characters in order,
  /// the blanks at a row's end and the blank rows at the end left out.
  std::vector<std::string> rows() const {
    std::vector<std::string> shown;
    for (const Row& row : grid_) {
      std::string text;
      for (const std::string& cell : row) {
        text += cell;
      }
      text.erase(text.find_last_not_of(' ') + 1);
      shown.push_back(text);
    }
    while (!shown.empty() && shown.back().empty()) {
      shown.pop_back();
    }
    return shown;
  }
  /// The rows in the window, each as rows() gives it, as many as its height.
  std::vector<std::string> window() const {
    std::vector<std::string> shown = rows();
    shown.resize(std::max(shown.size(), top_ + height_));
    return std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(top_),
                                    shown.begin() + static_cast<std::ptrdiff_t>(top_ + height_));
  }
  /// The cursor's row, counted from the window's top.
  std::size_t row() const { return row_ - top_; }
  std::size_t column() const { return column_; }
  /// A character was written in the last column: the next goes to the next row.
  bool pending() const { return pending_; }
  /// What the model could not take, one fault a line; empty when none.
  const std::string& faults() const { return faults_; }

 private:
  // Each cell holds its character; " " is blank, "" the right half of a
  // wide character.
  using Row = std::vector<std::string>;
  Row blankRow() const { return Row(columns_, " "); }
  static void blank(std::string& cell) { cell.assign(1, ' '); }

  void fault(const std::string& what) { faults_ += what + "\n"; }

  // Takes what the bytes begin with; the bytes it used, 0 when they end
  // inside it.
  std::size_t step(std::string_view bytes) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte == '\r') {
      column_ = 0;
      pending_ = false;
    } else if (byte == '\n') {
      nextRow();
      pending_ = false;
    } else if (byte == 0x1b) {
      return sequence(bytes);
    } else if (byte < 0x20 || byte == 0x7f) {
      fault("a control byte " + std::to_string(byte));
    } else {
      const UserCharacter character = userCharacter(bytes);
      if (character.kind == UserCharacter::Kind::kUnfinished) {
        return 0;
      }
      if (character.kind == UserCharacter::Kind::kNone || character.columns < 1 ||
          character.columns > 2) {
        fault("a byte " + std::to_string(byte) + " that begins no character of a width");
        return 1;
      }
      put(bytes.substr(0, character.length), static_cast<std::size_t>(character.columns));
      return character.length;
    }
    return 1;
  }

  std::size_t sequence(std::string_view bytes) {
    if (bytes.size() < 2) {
      return 0;
    }
    if (bytes[1] != '[') {
      fault("an escape not followed by [");
      return 1;
    }
    std::size_t end = 2;
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') {
      ++end;
    }
    if (end == bytes.size()) {
      return 0;
    }
    const std::string digits(bytes.substr(2, end - 2));
    const std::size_t n = digits.empty() ? 1 : std::stoul(digits);
    const char final = bytes[end];
    if (final == 'A' || final == 'B' || final == 'C') {
      pending_ = false;
      const std::size_t bottom = height_ > 0 ? top_ + height_ - 1 : grid_.size() - 1;
      const std::size_t limit = final == 'A'   ? row_ - top_
                                : final == 'B' ? bottom - row_
                                               : columns_ - 1 - column_;
      if (n > limit) {
        fault(std::string("ESC[") + digits + final + " beyond the rows or columns drawn");
      }
      const std::size_t by = std::min(n, limit);
      if (final == 'A') {
        row_ -= by;
      } else if (final == 'B') {
        row_ += by;
      } else {
        column_ += by;
      }
    } else if ((final == 'J' || final == 'K') && digits.empty()) {
      if (pending_) {
        fault(std::string("ESC[") + final + " while a wrap is pending");
      }
      clear(row_, column_);
      for (std::size_t column = column_; column < columns_; ++column) {
        blank(grid_[row_][column]);
      }
      for (std::size_t row = row_ + 1; final == 'J' && row < grid_.size(); ++row) {
        grid_[row] = blankRow();
      }
    } else {
      fault("an unexpected sequence ESC[" + std::string(bytes.substr(2, end - 1)));
    }
    return end + 1;
  }

  void nextRow() {
    if (++row_ == grid_.size()) {
      grid_.push_back(blankRow());
    }
    if (height_ > 0 && row_ == top_ + height_) {
      ++top_;  // the top row scrolls off
    }
  }

  // Blanks a cell, and the other half of a wide character it belongs to.
  void clear(std::size_t row, std::size_t column) {
    Row& cells = grid_[row];
    if (cells[column].empty() && column > 0) {
      blank(cells[column - 1]);
    }
    if (column + 1 < columns_ && cells[column + 1].empty()) {
      blank(cells[column + 1]);
    }
    blank(cells[column]);
  }

  void put(std::string_view character, std::size_t width) {
    if (pending_ || column_ + width > columns_) {
      nextRow();
      column_ = 0;
      pending_ = false;
    }
    const std::size_t end = std::min(column_ + width, columns_);
    for (std::size_t cell = column_; cell < end; ++cell) {
      clear(row_, cell);
    }
    for (std::size_t cell = column_; cell < end; ++cell) {
      grid_[row_][cell] = cell == column_ ? std::string(character) : std::string();
    }
    column_ += width;
    if (column_ >= columns_) {
      column_ = columns_ - 1;
      pending_ = true;
    }
  }

  std::size_t columns_;
  std::size_t height_;  // the window's rows; 0 for no window
  std::vector<Row> grid_;
  std::size_t top_ = 0;  // the grid's row at the window's top
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool pending_ = false;
  std::string unread_;  // the start of a sequence or a character a write ended inside
  std::string faults_;
};

}  // namespace kestrel::terminal
