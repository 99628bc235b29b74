#include "book/book.h"

#include "base/fatal_error.h"

namespace kestrel {

namespace {

constexpr char kConfigFileName[] = "Kestrelbook.cfg";
constexpr char kRecordFolderName[] = "dBase";
constexpr char kRecordFileName[] = "Kestrelbook.txt";
// Where a system cannot lock the folder itself, this file in it is held.
constexpr char kLockFileName[] = "Kestrelbook.lock";
// Another program's version of a file is kept as the file's name, this and a number.
constexpr char kOtherVersionMark[] = ".other-version-";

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
    configVersion_ = Version{true, std::nullopt};
    return false;
  }
  std::unique_ptr<FileContent> content;
  FileIdentity version;
  if (!read(loadFile(files_, configFilePath_, content, version))) {
    throw FatalError("Cannot open or create file '" + configFilePath_ + "'");
  }
  config = parseConfiguration(content->bytes());
  configVersion_ = Version{true, version};
  return true;
}

bool Book::loadConfiguration() {
  return readConfiguration() || saveConfiguration();
}

bool Book::saveConfiguration() {
  keptVersion_.clear();
  const std::string text = formatConfiguration(config);
  if (!saved(replaceFile(
          files_, configFilePath_, [&](WritableFile& file) { return file.append(text); },
          [&] { return keepOtherVersion(configFilePath_, configVersion_); }))) {
    return false;
  }
  configVersion_ = versionNow(configFilePath_);
  return true;
}

bool Book::loadRecords() {
  records.clear();
  recordFileUnreadable_ = false;
  recordVersion_ = Version{true, std::nullopt};
  if (!files_.exists(recordFilePath_)) {
    return true;
  }
  FileIdentity version;
  const Status loaded = readSteadily(
      files_, recordFilePath_,
      [&](ReadableFile& file) { return RecordTable::load(file, config.columnCount(), records); },
      version);
  if (!read(loaded)) {
    recordFileUnreadable_ = true;
    return false;
  }
  recordVersion_ = Version{true, version};
  return true;
}

bool Book::saveRecords() {
  return saveRecords(nullptr);
}

bool Book::saveRecords(const std::function<Status(WritableFile& file)>& more) {
  keptVersion_.clear();
  if (recordFileUnreadable_) {
    return false;
  }
  // The table hands its bytes over in batches, so that a save needs no copy
  // of the whole file in memory.
  if (!saved(replaceFile(
          files_, recordFilePath_,
          [&](WritableFile& file) {
            Status appended;
            records.writeContent([&](const std::vector<std::string_view>& pieces) {
              appended = file.appendPieces(pieces);
              return appended.ok();
            });
            return appended.ok() && more ? more(file) : appended;
          },
          [&] { return keepOtherVersion(recordFilePath_, recordVersion_); }))) {
    return false;
  }
  recordVersion_ = versionNow(recordFilePath_);
  return true;
}

bool Book::removeRecordFile() {
  keptVersion_.clear();
  if (recordFileUnreadable_ || !keepOtherVersion(recordFilePath_, recordVersion_)) {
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
  recordVersion_ = Version{true, std::nullopt};
  return true;
}

bool Book::keepOtherVersion(const std::string& path, Version& known) {
  FileIdentity now;
  // A file that is gone, or cannot even be looked at, holds nothing to keep:
  // the save goes on as it would have.
  if (!known.seen || !files_.identify(path, now).ok() || now == known.identity) {
    return true;
  }
  std::string kept;
  for (unsigned long number = 1; kept.empty() || files_.exists(kept); ++number) {
    kept = path + kOtherVersionMark + std::to_string(number);
  }
  if (!copyFile(files_, path, kept).ok()) {
    return false;
  }
  keptVersion_ = kept;
  known.identity = now;
  return true;
}

Book::Version Book::versionNow(const std::string& path) {
  FileIdentity now;
  if (!files_.identify(path, now).ok()) {
    return Version{true, std::nullopt};  // then the next save keeps whatever it finds
  }
  return Version{true, now};
}

}  // namespace kestrel
