// Fuzzes the line reading of standard input: any bytes, read through a
// file's buffer and one byte per read as from a terminal, split into the
// lines of a plain model of the rules: CR LF, a lone LF and a lone CR each
// end a line, every other byte belongs to it, the last line needs no end,
// and after the last line the end of input shows as "" with inputEnded().
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/std_console.h"

namespace {

using kestrel::StdConsole;

std::vector<std::string> modelLines(std::string_view in) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < in.size()) {
    std::string line;
    while (at < in.size() && in[at] != '\n' && in[at] != '\r') {
      line.push_back(in[at++]);
    }
    if (at < in.size()) {
      const bool pair = in[at] == '\r' && at + 1 < in.size() && in[at + 1] == '\n';
      at += pair ? 2 : 1;
    }
    lines.push_back(line);
  }
  return lines;
}

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "line reading differs from the model: %s\n", what);
    std::abort();
  }
}

void requireModelLines(std::FILE* in, StdConsole::LineReads reads,
                       const std::vector<std::string>& lines) {
  static std::FILE* const out = std::fopen("/dev/null", "w");
  StdConsole console(in, out, reads);
  for (const std::string& line : lines) {
    require(console.readLine({}) == line, "a line");
    require(!console.inputEnded(), "input ended early");
  }
  require(console.readLine({}).empty(), "bytes after the last line");
  require(console.inputEnded(), "input did not end");
  require(console.readLine({}).empty() && console.inputEnded(), "input came back");
}

// A file in memory with a descriptor, for the one-byte-per-read path.
std::FILE* descriptorFileWith(std::string_view bytes) {
  const int fd = memfd_create("input", MFD_CLOEXEC);
  require(fd >= 0, "memfd_create failed");
  require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "the input could not be written");
  lseek(fd, 0, SEEK_SET);
  return fdopen(fd, "r");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = modelLines(bytes);
  if (size > 0) {  // fmemopen refuses an empty buffer
    std::FILE* in = fmemopen(bytes.data(), size, "r");
    requireModelLines(in, StdConsole::LineReads::kBuffered, lines);
    std::fclose(in);
  }
  std::FILE* in = descriptorFileWith(bytes);
  requireModelLines(in, StdConsole::LineReads::kOneByteEach, lines);
  std::fclose(in);
  return 0;
}
