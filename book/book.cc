#include "book/book.h"

#include "base/fatal_error.h"

namespace kestrel {

namespace {

constexpr char kConfigFileName[] = "Kestrelbook.cfg";
constexpr char kRecordFolderName[] = "dBase";
constexpr char kRecordFileName[] = "Kestrelbook.txt";
// Where a system cannot lock the folder itself, this file in it is held.
constexpr char kLockFileName[] = "Kestrelbook.lock";

// Whether a crash-safe save was made; a failure after the new file was
// created ends the program, as any failed write does.
bool saved(const Status& status) {
  if (status.isIoError()) {
    throw FatalError("unable to write to stream");
  }
  return status.ok();
}

// Whether a file could be read; a read that fails part-way ends the program.
bool read(const Status& status) {
  if (status.isIoError()) {
    throw FatalError("unable to read from stream");
  }
  return status.ok();
}

}  // namespace

Book::Book(FileSystem& files, const std::string& root)
    : files_(files),
      root_(root),
      configFilePath_(joinPath(root, kConfigFileName)),
      recordFilePath_(joinPath(joinPath(root, kRecordFolderName), kRecordFileName)) {}

Status Book::lock() {
  std::unique_ptr<FolderLock> lock;
  if (Status status = files_.lockFolder(root_, kLockFileName, lock); !status.ok()) {
    return status;
  }
  lock_ = std::move(lock);
  removeStaleTemporaries(files_, configFilePath_);
  removeStaleTemporaries(files_, recordFilePath_);
  return Status();
}

bool Book::readConfiguration() {
  if (!files_.exists(configFilePath_)) {
    config = defaultConfiguration();
    return false;
  }
  std::string content;
  if (!read(files_.readFile(configFilePath_, content))) {
    throw FatalError("Cannot open or create file '" + configFilePath_ + "'");
  }
  config = parseConfiguration(content);
  return true;
}

bool Book::loadConfiguration() {
  return readConfiguration() || saveConfiguration();
}

bool Book::saveConfiguration() {
  return saved(replaceFile(files_, configFilePath_, formatConfiguration(config)));
}

bool Book::loadRecords() {
  records.clear();
  recordFileUnreadable_ = false;
  if (!files_.exists(recordFilePath_)) {
    return true;
  }
  std::unique_ptr<FileContent> content;
  if (!read(files_.mapFile(recordFilePath_, content))) {
    recordFileUnreadable_ = true;
    return false;
  }
  records = RecordTable::fromFile(std::move(content), config.columnCount());
  return true;
}

bool Book::saveRecords() {
  if (recordFileUnreadable_) {
    return false;
  }
  // The table hands its bytes over in batches, so that a save needs no copy
  // of the whole file in memory.
  return saved(replaceFile(files_, recordFilePath_, [&](WritableFile& file) {
    Status appended;
    records.writeContent([&](const std::vector<std::string_view>& pieces) {
      appended = file.appendPieces(pieces);
      return appended.ok();
    });
    return appended;
  }));
}

bool Book::removeRecordFile() {
  if (recordFileUnreadable_) {
    return false;
  }
  Status status = files_.remove(recordFilePath_);
  // Until its folder is synced, a power cut may bring the removed file back.
  if (status.ok()) {
    status = files_.syncFolder(recordFilePath_);
  }
  if (!status.ok()) {
    throw FatalError(recordFilePath_ + ": " + status.description());
  }
  return true;
}

}  // namespace kestrel
