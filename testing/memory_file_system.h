// A file system held in memory, for driving whole sessions fast: files are
// strings by path, a new file is kept apart until it is renamed into place.
// Every finished rename is reported to a watcher, which may check what was
// saved against the program's state.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kestrel {

class MemoryFileSystem : public FileSystem {
 public:
  /// Called with the path and the content after each rename into place, and
  /// with the path and nullopt after each removal of a file.
  using Watcher = std::function<void(const std::string&, const std::optional<std::string>&)>;

  void setWatcher(Watcher watcher) { watcher_ = std::move(watcher); }
  /// The files by path; tests may fill and read it directly.
  std::map<std::string, std::string>& files() { return files_; }

  bool exists(const std::string& path) override;
  Status readFile(const std::string& path, std::string& content) override;
  /// A version here is its bytes: the identity is their size and a hash of them.
  Status identify(const std::string& path, FileIdentity& identity) override;
  /// There are no links here: every path is its own target.
  Status resolveLink(const std::string& path, std::string& target) override {
    target = path;
    return Status();
  }
  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status syncFolder(const std::string&) override { return Status(); }
  Status remove(const std::string& path) override;
  Status listBeside(const std::string& path, std::vector<std::string>& entries) override;
  /// One process uses this file system: the lock is always taken.
  Status lockFolder(const std::string&, const std::string&,
                    std::unique_ptr<FolderLock>& lock) override {
    lock = std::make_unique<FolderLock>();
    return Status();
  }

 private:
  std::map<std::string, std::string> files_;
  unsigned long created_ = 0;
  Watcher watcher_;
};

}  // namespace kestrel
