// The real program under strace, for the end-to-end tests that slow a system
// call down, kill the program at one, or log them: strace's fault injection
// reaches every call the program makes, with no hook in the program itself.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace kestrel {

inline const std::string kStrace = "/usr/bin/strace";

/// True when strace is installed and may trace here (a container may refuse
/// ptrace); the tests that need it are skipped otherwise.
inline bool straceWorks() {
  return pathExists(kStrace) &&
         std::system((kStrace + " -qq -o /dev/null /bin/true >/dev/null 2>&1").c_str()) == 0;
}

/// The prefix of a session's command that runs the program under strace,
/// its children followed and its own messages off, with strace's options
/// after that. LeakSanitizer is off in the traced program: it cannot work
/// under a tracer.
inline std::vector<std::string> underStrace(const std::vector<std::string>& options) {
  std::vector<std::string> prefix = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", kStrace, "-f",
                                     "-qq"};
  prefix.insert(prefix.end(), options.begin(), options.end());
  return prefix;
}

}  // namespace kestrel
