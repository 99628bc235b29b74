// The errors that end the program. They are thrown wherever the failure
// happens and caught once, by the top-level error report in main.
#pragma once

#include <stdexcept>
#include <string>

namespace kestrel {

class FatalError : public std::runtime_error {
 public:
  /// The message is what the error report writes after "Error: ".
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

/// The terminal the program reads from is gone: it hung up (its window
/// closed, the connection to it lost) or cannot be read any more. What was
/// being typed is not stored; the program ends as a hang-up ends it.
class TerminalGone : public FatalError {
 public:
  /// The exit status a shell shows for a program that a hang-up ended:
  /// 128 and the number of the hang-up signal, 1.
  static constexpr int kExitStatus = 129;

  explicit TerminalGone(const std::string& message) : FatalError(message) {}
};

}  // namespace kestrel
