// A file system that forwards every call to another, for tests (and the
// benchmark) that change what single calls do.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kestrel {

/// Forwards every call to another file system; tests override single calls.
/// A file is opened for reading through readFile and identify here, so that
/// a test's readFile counts.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}
  bool exists(const std::string& path) override { return target_.exists(path); }
  Status readFile(const std::string& path, std::string& content) override {
    return target_.readFile(path, content);
  }
  Status identify(const std::string& path, FileIdentity& identity) override {
    return target_.identify(path, identity);
  }
  Status resolveLink(const std::string& path, std::string& target) override {
    return target_.resolveLink(path, target);
  }
  Status checkRegular(const std::string& path) override { return target_.checkRegular(path); }
  Status openSpecialFile(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    return target_.openSpecialFile(path, file);
  }
  Status checkWritable(const std::string& path) override { return target_.checkWritable(path); }
  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override {
    return target_.createTemporary(target, file);
  }
  Status rename(const std::string& from, const std::string& to) override {
    return target_.rename(from, to);
  }
  Status exchange(const std::string& a, const std::string& b) override {
    return target_.exchange(a, b);
  }
  Status givePermissionsOf(const std::string& path, const std::string& original) override {
    return target_.givePermissionsOf(path, original);
  }
  Status narrowPermissions(const std::string& path, const std::string& original) override {
    return target_.narrowPermissions(path, original);
  }
  Status linkTemporary(const std::string& path, std::string& made) override {
    return target_.linkTemporary(path, made);
  }
  Status syncFolder(const std::string& path) override { return target_.syncFolder(path); }
  Status remove(const std::string& path) override { return target_.remove(path); }
  Status listBeside(const std::string& path, std::vector<std::string>& entries) override {
    return target_.listBeside(path, entries);
  }
  Status lockFolder(const std::string& folder, const std::string& lockName,
                    std::unique_ptr<FolderLock>& lock) override {
    return target_.lockFolder(folder, lockName, lock);
  }

 private:
  FileSystem& target_;
};

}  // namespace kestrel
