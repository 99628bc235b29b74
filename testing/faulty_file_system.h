// The real file system with one chosen step made to fail, to show what a
// save, or a start, leaves behind when the disk or the system gives out.
#pragma once

#include <memory>

#include "platform/file_system.h"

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
  kRead,         // a file's read breaks off part-way (an I/O error)
  kLockHeld,     // another process holds the working folder
  kLockFailure,  // the working folder cannot be locked at all
};

class FaultyFileSystem : public FileSystemWrapper {
 public:
  explicit FaultyFileSystem(Fault fault) : FileSystemWrapper(systemFileSystem()), fault_(fault) {}

  /// Makes another step fail from now on; kNone heals the file system.
  void setFault(Fault fault) { fault_ = fault; }

  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override;
  Status resolveLink(const std::string& path, std::string& target) override {
    if (fault_ == Fault::kResolveLink) {
      return Status::failed("Too many levels of symbolic links");
    }
    return FileSystemWrapper::resolveLink(path, target);
  }
  Status rename(const std::string& from, const std::string& to) override {
    if (fault_ == Fault::kRename) {
      return Status::failed("Permission denied");
    }
    return FileSystemWrapper::rename(from, to);
  }
  Status syncFolder(const std::string& path) override {
    if (fault_ == Fault::kSyncFolder) {
      return Status::ioError("Input/output error");
    }
    return FileSystemWrapper::syncFolder(path);
  }
  Status readFile(const std::string& path, std::string& content) override {
    if (fault_ == Fault::kRead) {
      return Status::ioError("Input/output error");
    }
    return FileSystemWrapper::readFile(path, content);
  }
  Status listBeside(const std::string& path, std::vector<std::string>& entries) override {
    if (fault_ == Fault::kListFolder) {
      return Status::failed("Permission denied");
    }
    return FileSystemWrapper::listBeside(path, entries);
  }
  Status lockFolder(const std::string& folder, const std::string& lockName,
                    std::unique_ptr<FolderLock>& lock) override;

 private:
  Fault fault_;
};

// Another program that rewrites each file in place while it is read: every
// file opened for reading says so once read.
class RewrittenWhileRead : public FileSystemWrapper {
 public:
  RewrittenWhileRead() : FileSystemWrapper(systemFileSystem()) {}
  Status openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    const Status status = systemFileSystem().openForReading(path, file);
    if (status.ok()) {
      file = std::make_unique<Rewritten>(std::move(file));
    }
    return status;
  }

 private:
  class Rewritten : public ReadableFile {
   public:
    explicit Rewritten(std::unique_ptr<ReadableFile> file) : file_(std::move(file)) {}
    const FileIdentity& identity() const override { return file_->identity(); }
    Status readAt(std::uint64_t offset, char* into, std::size_t length, std::size_t& got) override {
      return file_->readAt(offset, into, length, got);
    }
    bool unchanged() override { return false; }

   private:
    std::unique_ptr<ReadableFile> file_;
  };
};

}  // namespace kestrel
