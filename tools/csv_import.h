// The records of a CSV file made from spans of it side by side. The file is
// read in order and cut into spans of about a megabyte, each beginning where
// a row does: a line end ends a row unless it lies inside quotes, and in a
// well-formed file it lies inside quotes exactly when an odd number of quotes
// come before it. Each span is read by a RecordMaker of its own on a worker
// thread, and the spans' records are handed on in the file's order. A fault
// of the file is found in the span that holds it, whatever the cuts after it
// were, so the first fault handed on is the one a reading from the file's
// start would have found, at the same line.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "tools/csv.h"
#include "tools/csv_pipeline.h"
#include "tools/csv_rows.h"

namespace kestrel::csv {

class CsvImport {
 public:
  /// The bytes of the file read for a span at a time.
  static constexpr std::size_t kSpanBytes = std::size_t{1} << 20;

  /// The longest row an import takes: a field longer than any card holds,
  /// or a quote never closed, stops it before it takes all the memory.
  static constexpr std::size_t kLongestRow = std::size_t{1} << 30;

  /// Begins to read the file, which must stay open while this lives, and
  /// the encoding the dialect names, if any. Without sideBySide, every span
  /// is read on the caller's thread, as the benchmark compares. A row longer
  /// than longestRow bytes throws CsvError, its line where the row begins.
  CsvImport(ReadableFile& file, const std::vector<std::string>& columnNames, const Dialect& dialect,
            std::size_t spanBytes = kSpanBytes, bool sideBySide = true,
            std::size_t longestRow = kLongestRow);
  ~CsvImport();
  CsvImport(const CsvImport&) = delete;
  CsvImport& operator=(const CsvImport&) = delete;

  /// Sets lines to the lines of the next span's records, as RecordMaker
  /// makes them; false after the file's end. What RecordMaker throws is
  /// thrown, a CsvError's line counted from the file's start, and
  /// ReadError for a read that fails.
  bool next(std::string_view& lines);
  /// The records handed on so far.
  std::uint64_t records() const { return records_; }

 private:
  class Spans;
  // A span read: its records' lines, and how many line ends it held.
  struct Part {
    RowBuffer bytes;  // the span's bytes, their memory kept from span to span
    std::unique_ptr<RecordMaker> maker;
    std::uint64_t lineEnds = 0;
    std::exception_ptr failure;  // the first fault in the span
  };

  void makePart(std::uint32_t span, Part& part);

  const std::vector<std::string> columnNames_;
  const Dialect dialect_;
  std::unique_ptr<Spans> spans_;
  std::uint32_t lastSpan_;
  ChunkPipeline<Part> pipeline_;
  std::uint64_t linesBefore_ = 0;  // the line ends of the spans handed on
  std::uint64_t records_ = 0;
};

}  // namespace kestrel::csv
