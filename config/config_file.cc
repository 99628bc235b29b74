/*
 * Connects configuration text to the file system. Reading gives nullopt for a missing file and
 * throws FatalError when an existing file cannot be read; writing goes through replaceFile.
 */
#include "config/config_file.h"

#include "console/fatal_error.h"

namespace kestrel {

std::optional<Configuration> readConfigurationFile(FileSystem& files, const std::string& path) {
  if (!files.exists(path)) {
    return std::nullopt;
  }
  const std::optional<std::string> content = files.readFile(path);
  if (!content) {
    throw FatalError("Cannot open or create file '" + path + "'");
  }
  return parseConfiguration(*content);
}

bool writeConfigurationFile(FileSystem& files, const std::string& path,
                            const Configuration& config) {
  return replaceFile(files, path, formatConfiguration(config));
}

}  // namespace kestrel
