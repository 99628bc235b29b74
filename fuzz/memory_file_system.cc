/*
 * Every file lives as a string in one map keyed by path, and each temporary file writes straight
 * into that map under its own name until rename moves it to the target and reports it to the
 * watcher. Nothing is buffered, so sync and close have no work and return true.
 */
#include "memory_file_system.h"

namespace kestrel {

namespace {

// Collects the bytes and puts them in place as a file when closed.
class MemoryFile : public WritableFile {
 public:
  MemoryFile(std::map<std::string, std::string>& files, std::string path)
      : files_(files), path_(std::move(path)) {
    // The temporary exists, empty, at once, so exists and listBeside see it before any append.
    files_[path_];
  }
  ~MemoryFile() override { close(); }
  const std::string& path() const override { return path_; }
  bool keepPermissionsOf(const std::string&) override { return true; }
  bool append(std::string_view data) override {
    files_[path_].append(data);
    return true;
  }
  bool sync() override { return true; }
  bool close() override { return true; }

 private:
  // This refers to the file system's map, so a file must not outlive the MemoryFileSystem that
  // made it.
  std::map<std::string, std::string>& files_;
  std::string path_;
};

}  // namespace

bool MemoryFileSystem::exists(const std::string& path) {
  return files_.contains(path);
}

std::optional<std::string> MemoryFileSystem::readFile(const std::string& path) {
  const auto found = files_.find(path);
  if (found == files_.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::unique_ptr<WritableFile> MemoryFileSystem::createTemporary(const std::string& target) {
  // The counter keeps names apart: the first temporary for "book" is "book.new-1", the next
  // "book.new-2".
  return std::make_unique<MemoryFile>(files_, target + ".new-" + std::to_string(++created_));
}

bool MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  const auto found = files_.find(from);
  if (found == files_.end()) {
    return false;
  }
  std::string content = std::move(found->second);
  files_.erase(found);
  // An existing target is replaced; the watcher then gets the moved content.
  files_[to] = content;
  if (watcher_) {
    watcher_(to, content);
  }
  return true;
}

std::string MemoryFileSystem::remove(const std::string& path) {
  if (files_.erase(path) != 0 && watcher_) {
    watcher_(path, std::nullopt);
  }
  // The result is "" whether or not the path existed.
  return "";
}

std::vector<std::string> MemoryFileSystem::listBeside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // Only entries directly in the folder count: for "d/b" the folder is "d/", so "d/a" and "d/b"
  // are listed but not "d/x/y", and a path without a slash lists the names with no slash. Names
  // come in the map's sorted order.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::vector<std::string> entries;
  for (const auto& [name, content] : files_) {
    if (name.starts_with(folder) && name.find('/', folder.size()) == std::string::npos) {
      entries.push_back(name);
    }
  }
  return entries;
}

}  // namespace kestrel
