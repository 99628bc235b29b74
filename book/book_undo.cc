// The undo of the last change to the record file: the file and its kept
// version (book.h) swap places, in one step where the system swaps two
// names at once, else in steps that the next start finishes when the undo
// is killed between them.
#include "book/book.h"
#include "platform/ending_signals.h"

namespace kestrel {

namespace {

// While the swap is made in steps, the version an undo takes away has this
// name too, beside the record file: neither a temporary file, which a start
// removes, nor the kept version.
constexpr char kUndoneMark[] = ".undone";

// The number of records of the file at path; 0 when there is none.
Status countRecords(FileSystem& files, const std::string& path, std::uint64_t& count) {
  count = 0;
  if (!files.exists(path)) {
    return Status();
  }
  RecordTable table;
  FileIdentity identity;
  const Status read = readSteadily(
      files, path, [&](ReadableFile& file) { return RecordTable::load(file, 1, table); }, identity);
  count = table.size();
  return read;
}

// Whether the files at a and b hold the same bytes: one file under two
// names, or a copy of it.
bool sameBytes(FileSystem& files, const std::string& a, const std::string& b) {
  FileIdentity first, second;
  if (!files.identify(a, first).ok() || !files.identify(b, second).ok()) {
    return false;
  }
  if (first == second) {
    return true;
  }
  std::unique_ptr<FileContent> one, other;
  FileIdentity read;
  return first.size == second.size && loadFile(files, a, one, read).ok() &&
         loadFile(files, b, other, read).ok() && one->bytes() == other->bytes();
}

// Swaps the record file at target and its kept version at previous in
// steps, for a system that cannot swap two names at once: the record file
// gets the undone name too (a second name for its bytes, else a copy), the
// kept version takes the record file's name, and the undone name the kept
// version's. Killed at any point, both versions are whole under names that
// Book::finishUndo knows. Answers failed when nothing was changed.
Status swapInSteps(FileSystem& files, const std::string& target, const std::string& previous) {
  const std::string undone = target + kUndoneMark;
  if (files.exists(undone)) {
    return Status::failed(undone + ": left by an undo that could not be finished");
  }
  std::string made;
  Status status;
  if (files.linkTemporary(target, made).ok()) {
    status = files.rename(made, undone);
    if (!status.ok()) {
      (void)files.remove(made);  // else a temporary that start-up removes
    }
  } else {
    status = copyFile(files, target, undone);
  }
  if (!status.ok()) {
    return Status::failed(target + ": " + status.description());
  }
  if (status = files.rename(previous, target); !status.ok()) {
    (void)files.remove(undone);  // the record file's bytes, still at its name
    return Status::failed(target + ": " + status.description());
  }
  if (status = files.rename(undone, previous); !status.ok()) {
    return Status::ioError(previous + ": " + status.description());
  }
  return Status();
}

}  // namespace

std::string Book::previousPath() {
  std::string target, previous;
  return previousPaths(target, previous).ok() ? previous : recordFilePath_ + ".previous";
}

Status Book::undo(Undone& undone) {
  std::string target, previous;
  if (Status status = previousPaths(target, previous); !status.ok()) {
    return status;
  }
  if (!files_.exists(previous)) {
    return Status::notFound(previous);
  }
  // Another user's link, a FIFO or a device at the kept version's name is
  // refused as it would be at the record file's.
  if (Status status = files_.checkRegular(previous); !status.ok()) {
    return Status::failed(previous + ": " + status.description());
  }
  if (Status status = countRecords(files_, previous, undone.restored); !status.ok()) {
    return Status::failed(previous + ": " + status.description());
  }
  if (Status status = countRecords(files_, target, undone.replaced); !status.ok()) {
    return Status::failed(target + ": " + status.description());
  }
  if (!files_.exists(target)) {
    Status status = files_.rename(previous, target);
    if (status.ok()) {
      status = files_.syncFolder(target);
    }
    return status.ok() ? Status() : Status::ioError(target + ": " + status.description());
  }
  // An ending of the program waits until the swap is done. The version
  // brought back is no more readable than the book it replaces, from before
  // it takes the book's name on.
  EndingSignalsHeld endingWaits;
  if (Status status = files_.givePermissionsOf(previous, target); !status.ok()) {
    return Status::failed(previous + ": " + status.description());
  }
  if (!files_.exchange(previous, target).ok()) {
    if (Status status = swapInSteps(files_, target, previous); !status.ok()) {
      return status;
    }
  }
  if (Status status = files_.syncFolder(target); !status.ok()) {
    return Status::ioError(target + ": " + status.description());
  }
  return Status();
}

void Book::finishUndo() {
  std::string target, previous;
  if (!previousPaths(target, previous).ok()) {
    return;
  }
  const std::string undone = target + kUndoneMark;
  if (!files_.exists(undone)) {
    return;
  }
  Status status;
  if (!files_.exists(previous) || sameBytes(files_, previous, target)) {
    // The kept version has the record file's name (and after a power cut
    // perhaps its own still): the version undone is kept in its place.
    status = files_.rename(undone, previous);
  } else if (sameBytes(files_, undone, previous)) {
    status = files_.remove(undone);  // the last step made, its old name left
  } else if (sameBytes(files_, undone, target)) {
    // Killed before the kept version moved: the swap is made now.
    status = files_.rename(previous, target);
    if (status.ok()) {
      status = files_.rename(undone, previous);
    }
  } else {
    return;  // three versions: none is removed, and an undo refuses to begin
  }
  if (status.ok()) {
    (void)files_.syncFolder(target);
  }
}

}  // namespace kestrel
