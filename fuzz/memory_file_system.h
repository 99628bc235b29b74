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

#include "store/file_system.h"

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
  std::optional<std::string> readFile(const std::string& path) override;
  /// There are no links here: every path is its own target.
  std::optional<std::string> resolveLink(const std::string& path) override { return path; }
  std::unique_ptr<WritableFile> createTemporary(const std::string& target) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool syncFolder(const std::string&) override { return true; }
  std::string remove(const std::string& path) override;
  std::vector<std::string> listBeside(const std::string& path) override;
  /// One process uses this file system: the lock is always taken.
  LockAttempt lockFolder(const std::string&) override {
    return {std::make_unique<FolderLock>(), false, ""};
  }

 private:
  std::map<std::string, std::string> files_;
  int created_ = 0;
  Watcher watcher_;
};

}  // namespace kestrel
