// One working folder of Kestrelbook: the configuration file and the record
// file in it, the lock that keeps every other copy of either program out,
// and the loading and saving of both files. It reports nothing itself: each
// program tells its user what a result means in its own words. Both programs
// work on a Book; a test may open many side by side, each at its own root.
#pragma once

#include <memory>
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
  /// nothing, when it cannot be created. Throws FatalError("unable to write
  /// to stream") on a failure after that, the old file left whole.
  bool saveConfiguration();

  /// Fills records from the record file (none when there is no file), each
  /// record answering config's column count; false when the file exists but
  /// cannot be read: it is then never replaced or removed through this Book,
  /// so what it holds cannot be lost. Throws FatalError when reading fails part-way.
  bool loadRecords();
  /// Writes all records to the record file crash-safely; false, having
  /// written nothing, when it cannot be created or could not be read when
  /// loaded. Throws FatalError("unable to write to stream") on a later failure.
  bool saveRecords();
  /// Removes the record file, for records that became none, and makes the
  /// removal durable; false when it could not be read when loaded. Throws
  /// FatalError with the path and the system's description when that fails.
  bool removeRecordFile();

  Configuration config;
  RecordTable records;

 private:
  FileSystem& files_;
  std::string root_;
  std::string configFilePath_;
  std::string recordFilePath_;
  std::unique_ptr<FolderLock> lock_;
  bool recordFileUnreadable_ = false;
};

}  // namespace kestrel
