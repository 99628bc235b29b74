/*
 * Keeps every file as a string in files_ by full path. A file being written appends straight into
 * that map under a temporary path, and rename moves the string to its target and reports both
 * names to the watcher.
 */
#include "testing/memory_file_system.h"

#include <functional>

namespace kestrel {

namespace {

// Collects the bytes and puts them in place as a file when closed.
class MemoryFile : public WritableFile {
 public:
  MemoryFile(std::map<std::string, std::string>& files, std::string path)
      : files_(files), path_(std::move(path)) {
    // The entry is made at once, so the temporary path exists and is listed as an empty file
    // before any append.
    files_[path_];
  }
  const std::string& path() const override { return path_; }
  Status keepPermissionsOf(const std::string&) override { return Status(); }
  Status append(std::string_view data) override {
    files_[path_].append(data);
    return Status();
  }
  Status sync() override { return Status(); }
  Status close() override { return Status(); }

 private:
  std::map<std::string, std::string>& files_;
  std::string path_;
};

}  // namespace

bool MemoryFileSystem::exists(const std::string& path) {
  return files_.contains(path);
}

Status MemoryFileSystem::readFile(const std::string& path, std::string& content) {
  const auto found = files_.find(path);
  if (found == files_.end()) {
    return Status::notFound();
  }
  content = found->second;
  return Status();
}

Status MemoryFileSystem::identify(const std::string& path, FileIdentity& identity) {
  const auto found = files_.find(path);
  if (found == files_.end()) {
    return Status::notFound();
  }
  // Equal bytes give an equal identity, so a file rewritten with the same content looks unchanged.
  identity = FileIdentity{0, 0, found->second.size(),
                          static_cast<std::int64_t>(std::hash<std::string>{}(found->second))};
  return Status();
}

Status MemoryFileSystem::createTemporary(const std::string& target,
                                         std::unique_ptr<WritableFile>& file) {
  // One process, numbered 1, makes every file here.
  file = std::make_unique<MemoryFile>(files_, temporaryPath(target, 1, ++created_));
  return Status();
}

Status MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  const auto found = files_.find(from);
  if (found == files_.end()) {
    return Status::failed("No such file or directory");
  }
  // The content is taken out and the old entry erased before the new one is written, so a file
  // already at to is replaced.
  std::string content = std::move(found->second);
  files_.erase(found);
  files_[to] = content;
  if (watcher_) {
    watcher_(to, content);
    watcher_(from, std::nullopt);  // the old name is gone
  }
  return Status();
}

Status MemoryFileSystem::remove(const std::string& path) {
  // Removing a missing path still succeeds, and the watcher hears nothing.
  if (files_.erase(path) != 0 && watcher_) {
    watcher_(path, std::nullopt);
  }
  return Status();
}

Status MemoryFileSystem::listBeside(const std::string& path, std::vector<std::string>& entries) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  entries.clear();
  for (const auto& [name, content] : files_) {
    // Lists full paths in the same folder as path, itself included: for "a/b" it gives "a/c" but
    // not "a/d/e". A bare name lists only names without a slash.
    if (name.starts_with(folder) && name.find('/', folder.size()) == std::string::npos) {
      entries.push_back(name);
    }
  }
  return Status();
}

}  // namespace kestrel
