// A pipe for tests that feed a reader bit by bit, on either system: POSIX
// pipes (test_pipe_posix.cc) or the C run-time's pipes on Windows
// (test_pipe_windows.cc). Both ends pass bytes unchanged.
#pragma once

#include <cstddef>
#include <cstdio>

namespace kestrel {

class TestPipe {
 public:
  /// Opens the pipe; throws std::runtime_error when the system refuses.
  TestPipe();
  /// Closes the write end if it is still open; the reader is the caller's to close.
  ~TestPipe();
  TestPipe(const TestPipe&) = delete;
  TestPipe& operator=(const TestPipe&) = delete;

  /// The read end as a stream, opened once; the caller closes it with fclose.
  std::FILE* reader();
  /// Writes all the bytes to the write end; false on failure.
  bool write(const char* bytes, std::size_t size);
  /// Closes the write end, so the reader sees the end of input.
  void closeWriter();

 private:
  int readEnd_ = -1;
  int writeEnd_ = -1;
};

}  // namespace kestrel
