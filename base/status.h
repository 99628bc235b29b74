// The answer of an operation that may fail without ending the program: done,
// nothing there, held by another process, refused before it began, or broken
// off part-way, with the system's description of why. Every call into the
// file system answers in this one style, and each caller decides what a
// failure means to its user.
#pragma once

#include <string>
#include <utility>

namespace kestrel {

class [[nodiscard]] Status {
 public:
  enum class Code {
    kOk,
    kNotFound,       // nothing exists at the path
    kHeldElsewhere,  // another process holds what was asked for
    kFailed,         // refused before anything changed; description() says why
    kIoError,        // a read or a write failed part-way; description() says why
  };

  /// Done.
  Status() = default;
  static Status notFound() { return Status(Code::kNotFound, "not found"); }
  /// Nothing there, with the system's description of it.
  static Status notFound(std::string description) {
    return Status(Code::kNotFound, std::move(description));
  }
  static Status heldElsewhere() { return Status(Code::kHeldElsewhere, "held by another process"); }
  /// A failure with the system's description, as the user should read it.
  static Status failed(std::string description) {
    return Status(Code::kFailed, std::move(description));
  }

  /// A read or a write that failed part-way, with the system's description.
  static Status ioError(std::string description) {
    return Status(Code::kIoError, std::move(description));
  }

  bool ok() const { return code_ == Code::kOk; }
  bool isNotFound() const { return code_ == Code::kNotFound; }
  bool isHeldElsewhere() const { return code_ == Code::kHeldElsewhere; }
  bool isIoError() const { return code_ == Code::kIoError; }
  Code code() const { return code_; }
  /// "" when done; otherwise what went wrong.
  const std::string& description() const { return description_; }

 private:
  Status(Code code, std::string description) : code_(code), description_(std::move(description)) {}

  Code code_ = Code::kOk;
  std::string description_;
};

}  // namespace kestrel
