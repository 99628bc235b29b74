/*
 * Implements TestPipe with the C run-time's _pipe, binary and with a 4096-byte buffer, so no CR LF
 * translation happens; the reader stream opens "rb" for the same reason.
 */
#include <fcntl.h>
#include <io.h>

#include <stdexcept>

#include "testing/test_pipe.h"

namespace kestrel {

TestPipe::TestPipe() {
  int ends[2];
  if (_pipe(ends, 4096, _O_BINARY) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
}

TestPipe::~TestPipe() {
  closeWriter();
}

std::FILE* TestPipe::reader() {
  return _fdopen(readEnd_, "rb");
}

bool TestPipe::write(const char* bytes, std::size_t size) {
  return _write(writeEnd_, bytes, static_cast<unsigned>(size)) == static_cast<int>(size);
}

void TestPipe::closeWriter() {
  if (writeEnd_ >= 0) {
    _close(writeEnd_);
    writeEnd_ = -1;
  }
}

}  // namespace kestrel
