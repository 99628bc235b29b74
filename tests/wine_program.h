// Running the Windows programs under Wine from the end-to-end sessions:
// where wine is, how Wine names a path, and ending a program that is late.
#pragma once

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "testing/pty_session.h"

namespace kestrel {

// The environment variable's value; throws when it is not set.
inline std::string requiredEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string(name) + " is not set: run scripts/test-windows");
  }
  return value;
}

// The absolute path of wine, found in PATH.
inline std::string wineProgram() {
  const std::string search = requiredEnvironment("PATH");
  std::string_view path = search;
  for (;;) {
    const std::size_t colon = path.find(':');
    const std::filesystem::path candidate = std::filesystem::path(path.substr(0, colon)) / "wine";
    if (std::filesystem::exists(candidate)) {
      return candidate.string();
    }
    if (colon == std::string_view::npos) {
      throw std::runtime_error("wine is not installed: run scripts/test-windows");
    }
    path.remove_prefix(colon + 1);
  }
}

// A Linux path as Wine's drive Z: shows it.
inline std::string windowsPath(const std::string& path) {
  std::string result = "Z:" + path;
  for (char& c : result) {
    if (c == '/') {
      c = '\\';
    }
  }
  return result;
}

// Ends a program that outlived its time, with wine's children, which share
// its process group.
inline void killLate(PtySession& program) {
  if (program.waitForExit(milliseconds(0)).kind == Ending::Kind::kRunning) {
    ::kill(-program.pid(), SIGKILL);
  }
}

}  // namespace kestrel
