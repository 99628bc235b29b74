// A fresh folder for a test, with a "dBase" folder, removed with everything
// in it at the end. The process's working directory never moves: a test
// hands the folder to what it tests (a Book's root, a child's working
// directory) and names the files in it through file().
#pragma once

#include <string>
#include <vector>

namespace kestrel {

class TempDir {
 public:
  /// Creates the folder (and dBase inside it unless withDataFolder is false).
  explicit TempDir(bool withDataFolder = true);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// The path of relative inside the folder; '/' separates on every system.
  std::string file(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

/// The whole content of a file, or "<missing>" when it cannot be read.
std::string readFileBytes(const std::string& path);
/// Creates or replaces a file with the content.
void writeFileBytes(const std::string& path, const std::string& content);
/// True when anything exists at the path.
bool pathExists(const std::string& path);
/// The names in the folder, sorted, so that a left-over file shows.
std::vector<std::string> folderContents(const std::string& folder);

}  // namespace kestrel
