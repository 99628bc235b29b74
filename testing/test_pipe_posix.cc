/*
 * Implements TestPipe with POSIX pipe descriptors; the read end goes to the caller as a stdio
 * stream, while the write end is closed here, at most once.
 */
#include <unistd.h>

#include <stdexcept>

#include "testing/test_pipe.h"

namespace kestrel {

TestPipe::TestPipe() {
  int ends[2];
  if (pipe(ends) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
}

TestPipe::~TestPipe() {
  closeWriter();
}

std::FILE* TestPipe::reader() {
  return fdopen(readEnd_, "r");
}

bool TestPipe::write(const char* bytes, std::size_t size) {
  return ::write(writeEnd_, bytes, size) == static_cast<ssize_t>(size);
}

void TestPipe::closeWriter() {
  if (writeEnd_ >= 0) {
    close(writeEnd_);
    writeEnd_ = -1;
  }
}

}  // namespace kestrel
