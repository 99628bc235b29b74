/*
 * Makes a uniquely named scratch folder under the system temporary directory that lives as long as
 * the object and is deleted with its contents afterwards; free helpers read, write, test and list
 * files byte for byte.
 */
#include "testing/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kestrel {

TempDir::TempDir(bool withDataFolder) {
  // A random name that nobody else holds: create_directory is false when it exists.
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  // path_ stays empty until a create_directory succeeds; after 100 taken names the constructor
  // throws, so no TempDir exists without its folder.
  for (int attempt = 0; path_.empty(); ++attempt) {
    if (attempt == 100) {
      throw std::runtime_error("cannot create a temporary folder");
    }
    const std::filesystem::path candidate = base / ("kestrel-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
    }
  }
  if (withDataFolder) {
    std::filesystem::create_directory(path_ + "/dBase");
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner rights come back first, since remove_all cannot delete inside a folder left unwritable;
  // failures go to ignored rather than throwing out of a destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return "<missing>";
  }
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFileBytes(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool pathExists(const std::string& path) {
  return std::filesystem::exists(path);
}

std::vector<std::string> folderContents(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestrel
