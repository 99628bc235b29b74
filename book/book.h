// One working folder of Kestrelbook: the configuration file and the record
// file in it, the lock that keeps every other copy of either program out,
// and the loading and saving of both files. It reports nothing itself: each
// program tells its user what a result means in its own words. Both programs
// work on a Book; a test may open many side by side, each at its own root.
//
// A Book remembers the version of each file it last read or wrote. Before a
// save replaces a file (or a removal removes it) that another program has
// changed since, the other program's version is copied beside it, named as
// the file with ".other-version-" and the first free number after it, and
// keptVersion() says where: nothing another program wrote is lost unsaid. A
// Book that never read or looked for a file replaces it without a check.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/configuration.h"
#include "platform/file_system.h"
#include "store/record_table.h"

namespace kestrel {

class Book {
 public:
  /// The working folder at root ("." for the working directory), through files.
  explicit Book(FileSystem& files, const std::string& root = ".");

  const std::string& configFilePath() const { return configFilePath_; }
  const std::string& recordFilePath() const { return recordFilePath_; }
  FileSystem& files() { return files_; }

  /// Takes the folder's lock, without waiting, and holds it while this Book
  /// lives; then, holding it, removes the temporary files that interrupted
  /// saves left beside both files (no other copy is saving now). Answers
  /// heldElsewhere when another copy holds the folder, failed when it cannot
  /// be locked at all; then nothing was read, written or removed.
  Status lock();

  /// Sets config from the configuration file, or to the defaults when there
  /// is none, writing nothing; false when there is none. Throws FatalError
  /// when the file cannot be read or holds a bad number.
  bool readConfiguration();
  /// readConfiguration, then the defaults written when there was no file;
  /// false when they could not be (the file cannot be created).
  bool loadConfiguration();
  /// Rewrites the configuration file crash-safely; false, having written
  /// nothing, when it cannot be created or another program's version of it
  /// cannot be kept. Throws FatalError("unable to write
  /// to stream") on a failure after that, the old file left whole.
  bool saveConfiguration();

  /// Fills records from the record file (none when there is no file), each
  /// record answering config's column count; false when the file exists but
  /// cannot be read: it is then never replaced or removed through this Book,
  /// so what it holds cannot be lost. Throws FatalError when reading fails part-way.
  bool loadRecords();
  /// Writes all records to the record file crash-safely; false, having
  /// written nothing, when it cannot be created, could not be read when
  /// loaded, or another program's version of it cannot be kept. Throws FatalError("unable to write
  /// to stream") on a later failure.
  bool saveRecords();
  /// saveRecords, with more lines after the records' own, as the record file
  /// holds them: more writes them to the new file, answering the status of
  /// its writes. When more throws, nothing is saved and the exception goes on.
  bool saveRecords(const std::function<Status(WritableFile& file)>& more);
  /// Removes the record file, for records that became none, and makes the
  /// removal durable; false when it could not be read when loaded, or
  /// another program's version of it cannot be kept. Throws
  /// FatalError with the path and the system's description when that fails.
  bool removeRecordFile();

  /// Where the last save or removal of either file kept the version that
  /// another program had made of it; "" when it found the file as this Book
  /// last read or wrote it, or found none.
  const std::string& keptVersion() const { return keptVersion_; }

  Configuration config;
  RecordTable records;

 private:
  // The version of a file that this Book last read or wrote.
  struct Version {
    bool seen = false;                     // whether it read, wrote or looked for the file
    std::optional<FileIdentity> identity;  // nullopt when there was no file
  };
  // Just before the file at path is replaced (its new version whole on the
  // disk, so that the moment between the check and the rename is as short as
  // can be) or removed: when it is not the
  // version this Book last saw, copies it to a new name beside it, sets
  // keptVersion_ to that name and known to the version kept, which may now
  // be replaced. False when the copy could not be made: then the file must be
  // left as it is.
  bool keepOtherVersion(const std::string& path, Version& known);
  // The version of the file at path, as this Book has just written it.
  Version versionNow(const std::string& path);

  FileSystem& files_;
  std::string root_;
  std::string configFilePath_;
  std::string recordFilePath_;
  std::unique_ptr<FolderLock> lock_;
  bool recordFileUnreadable_ = false;
  Version configVersion_;
  Version recordVersion_;
  std::string keptVersion_;
};

}  // namespace kestrel
