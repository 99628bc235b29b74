// The real file system with one chosen step made to fail, to show what a
// save, or a start, leaves behind when the disk or the system gives out.
#pragma once

#include "store/file_system.h"

namespace kestrel {

enum class Fault {
  kNone,
  kCreate,       // the temporary file cannot be created
  kAppend,       // a short write: half the bytes, then a failure
  kNoSpace,      // no byte can be written
  kSync,         // the device reports an I/O error on fsync
  kClose,        // closing reports a failure (a delayed write error)
  kRename,       // the new file cannot be put in place
  kSyncFolder,   // the rename cannot be made durable
  kPermissions,  // the old file's permissions cannot be given to the new one
  kResolveLink,  // a symbolic link cannot be followed
  kListFolder,   // a folder cannot be read
  kLockHeld,     // another process holds the working folder
  kLockFailure,  // the working folder cannot be locked at all
};

class FaultyFileSystem : public FileSystemWrapper {
 public:
  explicit FaultyFileSystem(Fault fault) : FileSystemWrapper(systemFileSystem()), fault_(fault) {}

  /// Makes another step fail from now on; kNone heals the file system.
  void setFault(Fault fault) { fault_ = fault; }

  std::unique_ptr<WritableFile> createTemporary(const std::string& target) override;
  std::optional<std::string> resolveLink(const std::string& path) override {
    if (fault_ == Fault::kResolveLink) {
      return std::nullopt;
    }
    return FileSystemWrapper::resolveLink(path);
  }
  bool rename(const std::string& from, const std::string& to) override {
    return fault_ != Fault::kRename && FileSystemWrapper::rename(from, to);
  }
  bool syncFolder(const std::string& path) override {
    return fault_ != Fault::kSyncFolder && FileSystemWrapper::syncFolder(path);
  }
  std::vector<std::string> listBeside(const std::string& path) override {
    if (fault_ == Fault::kListFolder) {
      return {};
    }
    return FileSystemWrapper::listBeside(path);
  }
  LockAttempt lockFolder(const std::string& folder) override;

 private:
  Fault fault_;
};

}  // namespace kestrel
