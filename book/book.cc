#include "book/book.h"

#include <algorithm>

namespace kestrel {

namespace {

constexpr char kConfigFileName[] = "Kestrelbook.cfg";
constexpr char kRecordFolderName[] = "dBase";
constexpr char kRecordFileName[] = "Kestrelbook.txt";
// Where a system cannot lock the folder itself, this file in it is held.
constexpr char kLockFileName[] = "Kestrelbook.lock";
// Another program's version of a file is kept as the file's name, this and a number.
constexpr char kOtherVersionMark[] = ".other-version-";
// The record file as it was before the last change is kept as its name and this.
constexpr char kPreviousMark[] = ".previous";
// Why a change to the record file was refused before it began.
constexpr char kUnreadable[] = "the record file could not be read when it was loaded";
constexpr char kNotKept[] = "another program's version of the record file could not be kept";

// A file that is there but could not be read: a read that broke off
// part-way stays ioError; any other failure to open it (even one that finds
// it gone since it was seen) answers failed.
Status readFailure(const Status& status) {
  return status.isIoError() ? status : Status::failed(status.description());
}

}  // namespace

Book::Book(FileSystem& files, const std::string& root)
    : files_(files),
      root_(root),
      configFilePath_(joinPath(root, kConfigFileName)),
      recordFolderPath_(joinPath(root, kRecordFolderName)),
      recordFilePath_(joinPath(recordFolderPath_, kRecordFileName)) {}

Status Book::lock() {
  std::unique_ptr<FolderLock> lock;
  if (Status status = files_.lockFolder(root_, kLockFileName, lock); !status.ok()) {
    return status;
  }
  lock_ = std::move(lock);
  if (checkFiles().ok()) {
    finishUndo();
    // A version kept before the record file was made private is made so too.
    std::string target, previous;
    if (previousPaths(target, previous).ok()) {
      (void)files_.narrowPermissions(previous, target);  // the start goes on all the same
    }
    removeStaleTemporaries(files_, configFilePath_);
    removeStaleTemporaries(files_, recordFilePath_);
  }
  return Status();
}

Status Book::checkFiles() {
  for (const std::string* path : {&configFilePath_, &recordFilePath_}) {
    if (Status status = files_.checkRegular(*path); !status.ok()) {
      return Status::failed(*path + ": " + status.description());
    }
  }
  return Status();
}

Status Book::readConfiguration() {
  if (!files_.exists(configFilePath_)) {
    config = defaultConfiguration();
    configVersion_ = Version{true, std::nullopt};
    return Status::notFound();
  }
  std::unique_ptr<FileContent> content;
  FileIdentity version;
  if (Status status = loadFile(files_, configFilePath_, content, version); !status.ok()) {
    return readFailure(status);
  }
  config = parseConfiguration(content->bytes());
  configVersion_ = Version{true, version};
  return Status();
}

Status Book::saveConfiguration() {
  keptVersion_.clear();
  const std::string text = formatConfiguration(config);
  Status status = replaceFile(
      files_, configFilePath_, [&](WritableFile& file) { return file.append(text); },
      [&] { return keepOtherVersion(configFilePath_, configVersion_); });
  if (status.ok()) {
    configVersion_ = versionNow(configFilePath_);
  }
  return status;
}

Status Book::loadRecords() {
  records.clear();
  recordFileUnreadable_ = false;
  recordVersion_ = Version{true, std::nullopt};
  if (!files_.exists(recordFilePath_)) {
    return Status();
  }
  FileIdentity version;
  const Status loaded = readSteadily(
      files_, recordFilePath_,
      [&](ReadableFile& file) {
        progressDone_ = 0;
        progressTotal_ = file.identity().size;
        CountedFile counted(file, progressDone_);
        return RecordTable::load(counted, config.columnCount(), records);
      },
      version);
  if (!loaded.ok()) {
    recordFileUnreadable_ = true;
    return readFailure(loaded);
  }
  recordVersion_ = Version{true, version};
  return Status();
}

Status Book::checkRecordFileWritable() {
  std::string target;
  if (Status status = files_.resolveLink(recordFilePath_, target); !status.ok()) {
    return Status::failed(status.description());
  }
  return files_.checkWritable(target);
}

Status Book::saveRecords() {
  return saveRecords(nullptr);
}

Status Book::saveRecords(const std::function<Status(WritableFile& file)>& more) {
  keptVersion_.clear();
  if (recordFileUnreadable_) {
    return Status::failed(kUnreadable);
  }
  // A read-only file stays as it is, although its folder would let a new
  // file take its place.
  if (Status status = checkRecordFileWritable(); !status.ok()) {
    return Status::failed(status.description());
  }
  // The table hands its bytes over in batches, so that a save needs no copy
  // of the whole file in memory. The file it replaces gives the size to
  // expect.
  FileIdentity old;
  progressDone_ = 0;
  progressTotal_ = files_.identify(recordFilePath_, old).ok() ? old.size : 0;
  Status status = replaceFile(
      files_, recordFilePath_,
      [&](WritableFile& file) {
        Status appended;
        records.writeContent([&](const std::vector<std::string_view>& pieces) {
          appended = file.appendPieces(pieces);
          for (const std::string_view piece : pieces) {
            progressDone_ += piece.size();
          }
          return appended.ok();
        });
        return appended.ok() && more ? more(file) : appended;
      },
      [&] {
        if (!keepOtherVersion(recordFilePath_, recordVersion_)) {
          return false;
        }
        keepPrevious();
        return true;
      });
  if (status.ok()) {
    recordVersion_ = versionNow(recordFilePath_);
  }
  return status;
}

Status Book::removeRecordFile() {
  keptVersion_.clear();
  if (recordFileUnreadable_) {
    return Status::failed(kUnreadable);
  }
  if (!keepOtherVersion(recordFilePath_, recordVersion_)) {
    return Status::failed(kNotKept);
  }
  // A read-only file is refused as the system refuses a removal; a missing
  // folder is left to the removal to answer, as for any removal. The file
  // goes to the kept version's name, so that an undo brings it back; a link
  // of the user's stays, to lead to it again then.
  Status status = files_.checkWritable(recordFilePath_);
  std::string target, previous;
  if (status.ok() || status.isNotFound()) {
    status = previousPaths(target, previous);
  }
  if (status.ok() && files_.exists(target)) {
    // Only a file is kept: anything else there is removed, or refused, as
    // the system answers the removal.
    FileIdentity identity;
    const bool file = files_.checkRegular(target).ok() && files_.identify(target, identity).ok();
    status = file ? files_.rename(target, previous) : files_.remove(recordFilePath_);
  }
  // Until its folder is synced, a power cut may bring the removed file back.
  if (status.ok()) {
    status = files_.syncFolder(recordFilePath_);
  }
  if (!status.ok()) {
    return Status::ioError(recordFilePath_ + ": " + status.description());
  }
  recordVersion_ = Version{true, std::nullopt};
  return Status();
}

Status Book::previousPaths(std::string& target, std::string& previous) {
  if (Status status = files_.resolveLink(recordFilePath_, target); !status.ok()) {
    return Status::failed(status.description());
  }
  previous = target + kPreviousMark;
  return Status();
}

void Book::keepPrevious() {
  std::string target, previous;
  if (!previousPaths(target, previous).ok()) {
    return;
  }
  // The file before the first save was none: no version is kept then. Where
  // the version cannot be kept, none is, rather than an older one that an
  // undo would take for the last.
  if (!files_.exists(target) || !keepFileAs(files_, target, previous).ok()) {
    (void)files_.remove(previous);  // gone or not, the save goes on: the records come first
  }
}

bool Book::keepOtherVersion(const std::string& path, Version& known) {
  if (!known.seen) {
    return true;
  }
  // Another user's link, a FIFO or a device put in the file's place is
  // neither copied nor replaced: the records stay in memory.
  if (!files_.checkRegular(path).ok()) {
    return false;
  }
  FileIdentity now;
  // A file that is gone, or cannot even be looked at, holds nothing to keep:
  // the save goes on as it would have.
  if (!files_.identify(path, now).ok() || now == known.identity) {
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

Status Book::checkPadding() const {
  const std::uint64_t columns = config.columnCount();
  // Only a table this large can need the count: most books pass at once.
  if (std::uint64_t{records.size()} * columns * 2 <= kMostPadding) {
    return Status();
  }
  std::uint64_t padding = 0;
  for (std::uint32_t record = 0; record < records.size() && padding <= kMostPadding; ++record) {
    const std::string_view lines = records.fieldLines(record);
    const auto stored = static_cast<std::uint64_t>(std::count(lines.begin(), lines.end(), '\n'));
    padding += stored < columns ? (columns - stored) * 2 : 0;
  }
  if (padding <= kMostPadding) {
    return Status();
  }
  return Status::failed(recordFilePath_ + ": a save would add more than 1 GiB of empty fields to " +
                        "its records, to give each of them " + std::to_string(columns) +
                        " columns");
}

Book::Version Book::versionNow(const std::string& path) {
  FileIdentity now;
  if (!files_.identify(path, now).ok()) {
    return Version{true, std::nullopt};  // then the next save keeps whatever it finds
  }
  return Version{true, now};
}

}  // namespace kestrel
