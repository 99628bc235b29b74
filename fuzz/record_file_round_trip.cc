// Fuzzes the record file reader with a round trip: whatever a record file
// holds, the table read from it has the records of the plain line-by-line
// rule, and written and read again it is the same table, written again the
// same bytes; every scanning kernel the processor runs reads the same table.
// The first input byte picks the number of columns, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/line_scan.h"
#include "store/record_file.h"
#include "store/record_table.h"
#include "store/table_layout.h"
#include "testing/memory_file_system.h"
#include "testing/saved_text.h"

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
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
  const kestrel::RecordTable first = kestrel::RecordTable::fromFile(content, columns);
  const std::vector<kestrel::Record> records = first.toRecords();
  // The table's fast reader follows the plain rule of the record file.
  require(records == kestrel::parseRecords(content, columns), "the reader breaks the rule");
  for (std::uint32_t record = 0; record < first.size(); ++record) {
    require(first.fieldCount(record) >= columns, "a record has fewer fields than columns");
    require(first.toRecordAt(record) == records[record], "a record differs from the table");
  }
  const std::string written = savedText(first);
  for (const kestrel::NamedLineKernel& kernel : kestrel::lineKernels()) {
    kestrel::LoadSettings settings;
    settings.kernel = kernel.kernel;
    const kestrel::RecordTable other = kestrel::TableLayout::fromFile(content, columns, settings);
    require(other == records, "the kernels disagree");
    require(savedText(other) == written, "the kernels' tables are written differently");
  }
  // Loaded in parts side by side, joined as one pass: for one input in
  // thirty-two, as threads cost more than the rest of a run.
  for (std::size_t parts = 2; parts <= 3 && data[0] >= 0xF8; ++parts) {
    kestrel::LoadSettings settings;
    settings.parts = parts;
    const kestrel::RecordTable other = kestrel::TableLayout::fromFile(content, columns, settings);
    require(other == records, "the parts disagree");
    require(savedText(other) == written, "the parts' table is written differently");
  }
  // Read from a file a piece at a time, through windows and pieces as small
  // as the first byte makes them (in parts for one input in thirty-two), as
  // a large file is read: every boundary falls somewhere in the bytes.
  {
    kestrel::MemoryFileSystem files;
    files.files()["book"] = content;
    std::unique_ptr<kestrel::ReadableFile> file;
    require(files.openForReading("book", file).ok(), "the file cannot be opened");
    kestrel::LoadSettings settings;
    settings.parts = data[0] >= 0xF8 ? 3 : 1;
    settings.window = data[0] % 17;
    settings.chunk = 1 + data[0] % 61;
    kestrel::RecordTable read;
    require(kestrel::TableLayout::load(*file, columns, settings, read).ok(), "the read failed");
    require(read == records, "the table read a piece at a time differs");
    require(savedText(read) == written, "the table read a piece at a time is written differently");
  }
  const kestrel::RecordTable second = kestrel::RecordTable::fromFile(written, columns);
  require(second == records, "the table read back differs");
  require(savedText(second) == written, "written twice differently");
  return 0;
}
