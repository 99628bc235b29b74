// Reading and writing the configuration file through the file system.
#pragma once

#include <optional>
#include <string>

#include "config/configuration.h"
#include "store/file_system.h"

namespace kestrel {

/// The configuration in the file at path, display texts built; nullopt when
/// no file exists there. Throws FatalError when the file cannot be read or
/// holds a bad number.
std::optional<Configuration> readConfigurationFile(FileSystem& files, const std::string& path);
/// Rewrites the whole file at path from the configuration, crash-safely.
/// Returns false, having written nothing, when the file cannot be created;
/// throws FatalError on a failure after that.
bool writeConfigurationFile(FileSystem& files, const std::string& path,
                            const Configuration& config);

}  // namespace kestrel
