// The real file system with one chosen step made to fail, to show what a
// save, or a start, leaves behind when the disk or the system gives out.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "platform/file_system_wrapper.h"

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

// The file system of a system that cannot swap two names at once (an older
// kernel, another system) and, unless told it can, cannot give a file a
// second name either (a FAT disk): an undo, and the keeping of the version
// a save replaces, go their other ways.
class WithoutSwaps : public FileSystemWrapper {
 public:
  explicit WithoutSwaps(FileSystem& target, bool links = false)
      : FileSystemWrapper(target), links_(links) {}
  Status exchange(const std::string&, const std::string&) override {
    return Status::failed("Invalid argument");
  }
  Status linkTemporary(const std::string& path, std::string& made) override {
    return links_ ? FileSystemWrapper::linkTemporary(path, made)
                  : Status::failed("Operation not permitted");
  }

 private:
  bool links_;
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

// A disk that answers slowly: each read of a file and each write to a new
// one takes the pause first, as a network share or a failing disk does.
class SlowFileSystem : public FileSystemWrapper {
 public:
  explicit SlowFileSystem(std::chrono::milliseconds pause)
      : FileSystemWrapper(systemFileSystem()), pause_(pause) {}
  Status openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    const Status status = systemFileSystem().openForReading(path, file);
    if (status.ok()) {
      file = std::make_unique<SlowFile>(std::move(file), pause_);
    }
    return status;
  }
  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override {
    const Status status = systemFileSystem().createTemporary(target, file);
    if (status.ok()) {
      file = std::make_unique<SlowWrites>(std::move(file), pause_);
    }
    return status;
  }

 private:
  class SlowFile : public ReadableFile {
   public:
    SlowFile(std::unique_ptr<ReadableFile> file, std::chrono::milliseconds pause)
        : file_(std::move(file)), pause_(pause) {}
    const FileIdentity& identity() const override { return file_->identity(); }
    Status readAt(std::uint64_t offset, char* into, std::size_t length, std::size_t& got) override {
      std::this_thread::sleep_for(pause_);
      return file_->readAt(offset, into, length, got);
    }
    bool unchanged() override { return file_->unchanged(); }

   private:
    std::unique_ptr<ReadableFile> file_;
    std::chrono::milliseconds pause_;
  };
  class SlowWrites : public WritableFile {
   public:
    SlowWrites(std::unique_ptr<WritableFile> file, std::chrono::milliseconds pause)
        : file_(std::move(file)), pause_(pause) {}
    const std::string& path() const override { return file_->path(); }
    Status keepPermissionsOf(const std::string& original) override {
      return file_->keepPermissionsOf(original);
    }
    Status append(std::string_view data) override {
      std::this_thread::sleep_for(pause_);
      return file_->append(data);
    }
    Status sync() override { return file_->sync(); }
    Status close() override { return file_->close(); }

   private:
    std::unique_ptr<WritableFile> file_;
    std::chrono::milliseconds pause_;
  };
  std::chrono::milliseconds pause_;
};

}  // namespace kestrel
