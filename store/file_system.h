// The file system as the program sees it: whole-file reads, files written
// through a temporary file and renamed into place, removal, and the lock that
// keeps a second copy of the program out of a working folder. One
// implementation per system (file_system_posix.cc, file_system_windows.cc);
// tests wrap it to inject failures.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

/// A new file being written; closed (if still open) when destroyed.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  /// The path the file was created at.
  virtual const std::string& path() const = 0;
  /// Gives the file the permission bits, and where the process may the owner
  /// and group, of the file at original; keeps the usual mode when there is
  /// no such file. False on failure.
  virtual bool keepPermissionsOf(const std::string& original) = 0;
  /// Appends all the bytes; false on failure.
  virtual bool append(std::string_view data) = 0;
  /// Appends the pieces one after the other; false on failure. A system may
  /// hand them over in one call.
  virtual bool appendPieces(const std::vector<std::string_view>& pieces) {
    for (const std::string_view piece : pieces) {
      if (!append(piece)) {
        return false;
      }
    }
    return true;
  }
  /// Forces the written bytes to the device; false on failure.
  virtual bool sync() = 0;
  /// Closes the file; false on failure.
  virtual bool close() = 0;
};

/// A file's whole content for reading, held for as long as this lives.
class FileContent {
 public:
  virtual ~FileContent() = default;
  virtual std::string_view bytes() const = 0;
};

/// File content held in memory.
class FileContentInMemory : public FileContent {
 public:
  explicit FileContentInMemory(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string_view bytes() const override { return bytes_; }

 private:
  std::string bytes_;
};

/// A lock held on a folder until destroyed; the system drops it when the
/// process ends, however it ends.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

/// What an attempt to lock a folder gave.
struct LockAttempt {
  std::unique_ptr<FolderLock> lock;  // set when the lock was taken
  bool heldElsewhere = false;        // not taken: another process holds it
  std::string failure;               // not taken for another reason: the system's description
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// True when anything, a file or a folder, exists at the path.
  virtual bool exists(const std::string& path) = 0;
  /// The whole content of a file; nullopt when it cannot be opened as a file.
  /// Throws FatalError when reading fails part-way.
  virtual std::optional<std::string> readFile(const std::string& path) = 0;
  /// The whole content of a file, mapped into memory where the system can do
  /// that cheaply, else read with readFile; nullptr when it cannot be opened
  /// as a file. Throws FatalError when reading fails part-way.
  virtual std::unique_ptr<FileContent> mapFile(const std::string& path) {
    std::optional<std::string> content = readFile(path);
    return content ? std::make_unique<FileContentInMemory>(std::move(*content)) : nullptr;
  }
  /// The path a save of path must replace: the final target when path is a
  /// symbolic link (which need not exist yet), else path itself; nullopt when
  /// the link cannot be followed.
  virtual std::optional<std::string> resolveLink(const std::string& path) = 0;
  /// Creates a new, empty file in the folder of target; nullptr when impossible.
  virtual std::unique_ptr<WritableFile> createTemporary(const std::string& target) = 0;
  /// Renames from over to, replacing to; false on failure.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  /// Makes a finished rename into the folder of path durable; false on failure.
  virtual bool syncFolder(const std::string& path) = 0;
  /// Removes the file; "" when it is gone or was never there, else the
  /// system's description of the failure.
  virtual std::string remove(const std::string& path) = 0;
  /// The paths of all entries in the folder of path, each spelt as path's
  /// folder part followed by the entry's name; empty when it cannot be read.
  virtual std::vector<std::string> listBeside(const std::string& path) = 0;
  /// Locks the folder against every other process that asks, without waiting.
  virtual LockAttempt lockFolder(const std::string& folder) = 0;
};

/// Forwards every call to another file system; tests override single calls.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}
  bool exists(const std::string& path) override { return target_.exists(path); }
  std::optional<std::string> readFile(const std::string& path) override {
    return target_.readFile(path);
  }
  std::optional<std::string> resolveLink(const std::string& path) override {
    return target_.resolveLink(path);
  }
  std::unique_ptr<WritableFile> createTemporary(const std::string& target) override {
    return target_.createTemporary(target);
  }
  bool rename(const std::string& from, const std::string& to) override {
    return target_.rename(from, to);
  }
  bool syncFolder(const std::string& path) override { return target_.syncFolder(path); }
  std::string remove(const std::string& path) override { return target_.remove(path); }
  std::vector<std::string> listBeside(const std::string& path) override {
    return target_.listBeside(path);
  }
  LockAttempt lockFolder(const std::string& folder) override { return target_.lockFolder(folder); }

 private:
  FileSystem& target_;
};

/// The file system of this machine.
FileSystem& systemFileSystem();

/// The record file's path, relative to the working directory, spelt for this system.
std::string recordFilePath();

/// Replaces the file at path by content, so that a crash at any moment leaves
/// the old file or the new one, whole. A symbolic link at path stays a link:
/// its target is replaced, in the target's folder. The new file keeps the
/// permissions of the one it replaces. Returns false, having written nothing,
/// when the link cannot be followed or the new file cannot be created or given
/// the old one's permissions; throws FatalError("unable to write to stream")
/// on any later failure, leaving the old file as it was.
bool replaceFile(FileSystem& files, const std::string& path, std::string_view content);
/// The same, with the new content given as pieces to be written one after the other.
bool replaceFile(FileSystem& files, const std::string& path,
                 const std::vector<std::string_view>& pieces);
/// The same, with the new content appended by write, which returns false
/// when an append fails.
bool replaceFile(FileSystem& files, const std::string& path,
                 const std::function<bool(WritableFile& file)>& write);

/// Whether name is one of the temporary files that a save of target makes:
/// target, ".new-", digits, "-", digits.
bool isTemporaryOf(std::string_view name, std::string_view target);

/// Removes the temporary files that an interrupted save of path left beside
/// it, and beside its link target when it is a symbolic link; nothing else.
/// A file that cannot be removed is left where it is. Call it only while
/// holding the working folder's lock, so that no running save loses its file.
void removeStaleTemporaries(FileSystem& files, const std::string& path);

}  // namespace kestrel
