// Fuzzes the record file reader with a round trip: whatever a record file
// holds, the table read from it, written and read again, is the same table,
// and writing that table again gives the same bytes. The first input byte
// picks the number of columns, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/record_file.h"

namespace {

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "round trip broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::uint32_t columns = data[0] % 8;
  const std::string_view content(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<kestrel::Record> first = kestrel::parseRecords(content, columns);
  for (const kestrel::Record& record : first) {
    require(record.size() >= columns, "a record has fewer fields than columns");
  }
  const std::string written = kestrel::formatRecords(first);
  const std::vector<kestrel::Record> second = kestrel::parseRecords(written, columns);
  require(second == first, "the table read back differs");
  require(kestrel::formatRecords(second) == written, "written twice differently");
  return 0;
}
