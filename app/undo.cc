/*
 * Runs an undo as a chain of checks on the book: the folder lock first, then the file check, then
 * Book::undo. Any failure gives exit status 1 and one line on standard error, and a missing
 * previous file gets its own explanation. Success gives status 0 and one line on standard output
 * with the restored and replaced record counts.
 */
#include "app/undo.h"

#include "base/progress_line.h"

namespace kestrel {

namespace {

UndoReport refused(const std::string& why) {
  return UndoReport{1, "", "kestrelbook: " + why + "; nothing was undone\n"};
}

// A count of 1 takes "record"; every other count, zero included, takes "records".
std::string records(std::uint64_t count) {
  return withThousands(count) + (count == 1 ? " record" : " records");
}

}  // namespace

UndoReport undoLastChange(Book& book) {
  const Status locked = book.lock();
  if (locked.isHeldElsewhere()) {
    return refused(
        "another copy of Kestrelbook or kestrelbook-csv is using this folder; end it, then run "
        "kestrelbook --undo again");
  }
  if (!locked.ok()) {
    return refused("cannot lock this folder: " + locked.description());
  }
  if (const Status files = book.checkFiles(); !files.ok()) {
    return refused(files.description());
  }
  Book::Undone undone;
  const Status status = book.undo(undone);
  if (status.isNotFound()) {
    return UndoReport{1, "",
                      "kestrelbook: no change to undo: " + book.previousPath() +
                          " is not there (it is kept from the first change on, and an undo of "
                          "a removal keeps none)\n"};
  }
  if (!status.ok()) {
    return refused(status.description());
  }
  return UndoReport{0,
                    book.recordFilePath() +
                        " is back as it was before the last change: " + records(undone.restored) +
                        " (it held " + withThousands(undone.replaced) + ").\n",
                    ""};
}

}  // namespace kestrel
