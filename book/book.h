// One working folder of Kestrelbook: the configuration file and the record
// file in it, the lock that keeps every other copy of either program out,
// and the loading and saving of both files. It reports nothing itself and
// throws nothing for what it finds on the disk: each operation answers a
// Status, and each program tells its user what the answer means in its own
// words. Both programs work on a Book; a test may open many side by side,
// each at its own root.
//
// A Book remembers the version of each file it last read or wrote. Before a
// save replaces a file (or a removal removes it) that another program has
// changed since, the other program's version is copied beside it, named as
// the file with ".other-version-" and the first free number after it, and
// keptVersion() says where: nothing another program wrote is lost unsaid. A
// Book that never read or looked for a file replaces it without a check.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/status.h"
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
  /// The folder that holds the record file, which only the user makes.
  const std::string& recordFolderPath() const { return recordFolderPath_; }
  FileSystem& files() { return files_; }

  /// Takes the folder's lock, without waiting, and holds it while this Book
  /// lives; then, holding it, unless checkFiles refuses either name:
  /// finishes an undo that was broken off, takes from the record file's kept
  /// version the permissions the record file lacks, and removes the
  /// temporary files that interrupted saves left beside both files (no other
  /// copy is saving now). Answers
  /// heldElsewhere when another copy holds the folder, failed when it cannot
  /// be locked at all; then nothing was read, written or removed.
  Status lock();
  /// Looks at both files' names (without opening anything): ok when each
  /// holds a regular file, a link of the user's (or of its folder's owner)
  /// to one, or nothing; failed, its description the path, ": " and what is
  /// there, for another user's link, a folder, a FIFO, a device or a socket.
  /// Neither is then read, replaced or copied, and lock() removes no
  /// temporary file: one may be a finished save that such a name stopped.
  Status checkFiles();

  /// Sets config from the configuration file. Answers notFound when there
  /// is none, config then set to the defaults and nothing written; failed
  /// when the file is there but cannot be opened, and ioError when its read
  /// breaks off part-way, config then as it was. A bad number in the file
  /// throws FatalError, as parseConfiguration does.
  Status readConfiguration();
  /// Rewrites the configuration file crash-safely. Answers failed, having
  /// written nothing, when it cannot be created or another program's version
  /// of it cannot be kept; ioError when a step fails after the new file was
  /// created, the old file then left whole (or, when only the folder's sync
  /// failed, the new one in place).
  Status saveConfiguration();

  /// Fills records from the record file (none when there is no file, which
  /// answers ok), each record answering config's column count. Answers
  /// failed when the file is there but cannot be opened, ioError when its
  /// read breaks off part-way; records are then empty, and the file is never
  /// replaced or removed through this Book, so what it holds cannot be lost.
  Status loadRecords();
  /// Whether the record file may be saved where it is (through a link, its
  /// target): notFound when its folder is missing, failed when the folder is
  /// closed to new files or the file is read-only, each with the system's
  /// description. It writes nothing to find out.
  Status checkRecordFileWritable();
  /// Writes all records to the record file crash-safely. Answers failed,
  /// having written nothing, when it cannot be created, is read-only (see
  /// checkRecordFileWritable), could not be read
  /// when loaded, or another program's version of it cannot be kept; ioError
  /// when a step fails after the new file was created, the old file then
  /// left whole (or, when only the folder's sync failed, the new one in place).
  Status saveRecords();
  // Each save of the record file first keeps the file it replaces under the
  // kept version's name, the record file's with ".previous" (beside a link's
  // target): a second name for its bytes where the system has them, so that
  // nothing is copied. One version only: the next change replaces it.
  /// saveRecords, with more lines after the records' own, as the record file
  /// holds them: more writes them to the new file, answering the status of
  /// its writes (a failure there answers ioError). When more throws, nothing
  /// is saved and the exception goes on.
  Status saveRecords(const std::function<Status(WritableFile& file)>& more);
  /// Removes the record file, for records that became none, and makes the
  /// removal durable: the file is moved to the kept version's name (see
  /// undo), a link of the user's to it left to lead there again. Answers failed, having removed
  /// nothing, when it could not be read when loaded or another program's version of it cannot be
  /// kept; ioError, its description the path, ": " and the system's
  /// description, when the removal or its sync fails or the file is
  /// read-only (which the system may not refuse by itself).
  Status removeRecordFile();

  /// How far the load or the save of the record file under way is: the
  /// bytes read or written so far, of the file's size (0 when not known).
  /// Another thread may ask while the work goes on.
  struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
  };
  Progress progress() const { return {progressDone_.load(), progressTotal_.load()}; }

  /// What undo did: the records of the file brought back and of the one it
  /// replaced (0 when there was none).
  struct Undone {
    std::uint64_t restored = 0;
    std::uint64_t replaced = 0;
  };
  /// Swaps the record file and its kept version, so that the book is as it
  /// was before the last change and a second undo takes that back (a kept
  /// version alone, the file having been removed, comes back and no version
  /// is kept). The version brought back first takes the permissions (and,
  /// where the process may, the owner and group) of the file it replaces.
  /// Call it holding the lock. Answers notFound when there is no kept
  /// version; failed, nothing changed, when it is not a regular file of the
  /// user's (as checkFiles refuses), cannot be read or given the
  /// permissions; ioError when a step fails part-way. Whenever the power
  /// goes, the record file is the one before or after, and the kept version
  /// whole or gone; wherever the process is killed, each version is whole
  /// under a name that the next lock() puts right.
  Status undo(Undone& undone);
  /// The kept version's path.
  std::string previousPath();

  /// Whether a save adds at most kMostPadding bytes of empty fields (a line
  /// end each) to the records loaded with fewer fields than config's
  /// columns; failed, saying so, when it would add more.
  Status checkPadding() const;
  /// The most of them a program loads a book with: columns added to a
  /// configuration must not make every save of a small file huge.
  static constexpr std::uint64_t kMostPadding = std::uint64_t{1} << 30;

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
  // keptVersion_ to that name and known to the version kept, which may then
  // be replaced. False when the copy could not be made: then the file must be
  // left as it is.
  bool keepOtherVersion(const std::string& path, Version& known);
  // The record file's path, through a link its target, and its kept version's.
  Status previousPaths(std::string& target, std::string& previous);
  // Keeps the record file as it is now as the kept version, just before a
  // save replaces it; keeps none where there is no file or it cannot be kept.
  void keepPrevious();
  // Finishes the swap of an undo that was killed part-way (see undo), as
  // far as its files show which version is which; leaves them all where
  // they are otherwise.
  void finishUndo();
  // The version of the file at path, as this Book has just written it.
  Version versionNow(const std::string& path);

  FileSystem& files_;
  std::string root_;
  std::string configFilePath_;
  std::string recordFolderPath_;
  std::string recordFilePath_;
  std::unique_ptr<FolderLock> lock_;
  bool recordFileUnreadable_ = false;
  Version configVersion_;
  Version recordVersion_;
  std::string keptVersion_;
  std::atomic<std::uint64_t> progressDone_{0};
  std::atomic<std::uint64_t> progressTotal_{0};
};

}  // namespace kestrel
