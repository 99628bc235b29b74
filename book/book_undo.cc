// The undo of the last change to the record file: the file and its kept
// version (book.h) swap places.
#include "book/book.h"
#include "platform/ending_signals.h"

namespace kestrel {

namespace {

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
  // The file now gets a second name first, so that at every step the record
  // file is one of the two and the kept version whole or gone. Where the
  // system has no second names, its bytes are read and written again. An
  // ending of the program waits until the swap is done.
  EndingSignalsHeld endingWaits;
  std::string made;
  std::unique_ptr<FileContent> content;
  if (!files_.linkTemporary(target, made).ok()) {
    FileIdentity identity;
    if (Status status = loadFile(files_, target, content, identity); !status.ok()) {
      return Status::failed(target + ": " + status.description());
    }
  }
  Status status = files_.rename(previous, target);
  if (status.ok()) {
    status =
        content ? replaceFile(files_, previous, content->bytes()) : files_.rename(made, previous);
  }
  if (status.ok()) {
    status = files_.syncFolder(target);
  }
  if (!status.ok()) {
    if (!made.empty()) {
      (void)files_.remove(made);  // else a temporary that start-up removes
    }
    return Status::ioError(target + ": " + status.description());
  }
  return Status();
}

}  // namespace kestrel
