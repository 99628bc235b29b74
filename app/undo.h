// kestrelbook --undo: the record file brought back as it was before the
// last change, under the working folder's lock, and one line saying so.
#pragma once

#include <string>

#include "book/book.h"

namespace kestrel {

/// What an undo tells its user, and its exit status.
struct UndoReport {
  int status = 0;
  std::string out;  // the line for standard output
  std::string err;  // the line for standard error
};

/// Undoes the last change to the book's record file (Book::undo), refusing
/// and touching nothing while another copy of either program holds the
/// folder.
UndoReport undoLastChange(Book& book);

}  // namespace kestrel
