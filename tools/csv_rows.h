// The CSV rows of a record table's records, bytes unchanged: a record's field
// lines (each field followed by CR LF, or LF alone) become its row a block of
// sixteen bytes at a time, fields that need quotes aside. A large table's rows
// are made in chunks of records side by side and handed on in order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <stdexcept>

#include "store/record_table.h"
#include "tools/csv_scan.h"
#include "tools/growing_bytes.h"

namespace kestrel::csv {

struct Progress;

/// The fields of every row: those of the record with the most fields, the
/// columns, and one at least.
std::size_t rowWidth(const RecordTable& records, std::size_t columns);

/// Ends a row of count fields at out, the last of them empty or not: pads it
/// with empty fields to width, writes a row of one empty field as "" (so that
/// it is not an empty line), then CR LF. out needs room for width + 4 bytes;
/// returns the end of what was written.
char* endRow(char* out, std::size_t count, bool lastEmpty, std::size_t width, char delimiter);

/// Bytes made in place: their memory is kept from one use to the next, and
/// never filled before the bytes are written.
class RowBuffer {
 public:
  std::string_view bytes() const { return std::string_view(data_.data(), size_); }
  void clear() { size_ = 0; }
  /// Where bytes after the ones there go, with room for more of them.
  char* room(std::size_t more) {
    if (data_.capacity() - size_ < more) {
      data_.reserve(std::max(2 * data_.capacity(), size_ + more));
    }
    return data_.data() + size_;
  }
  /// The bytes up to end, which room gave, are made.
  void madeUpTo(const char* end) { size_ = static_cast<std::size_t>(end - data_.data()); }

 private:
  GrowingBytes data_;
  std::size_t size_ = 0;
};

/// The length of the separator line at text, with CR LF or LF alone after
/// its two bytes; 0 when there is none there, left being the bytes there are.
std::size_t separatorAt(const char* text, std::size_t left);

/// How writeSpanRows makes rows.
struct SpanRows {
  std::size_t width;  // the fields of every row
  char delimiter;
  /// Whether the lines after the last separator line form a record, which
  /// has none of its own.
  bool lastUnended;
  /// Whether the lines are a record file's: a CR of its own ends a line of
  /// it then, which this way of reading does not take, and throws NotPlainFile.
  bool fromFile;
};

/// A read of a file that failed part-way; its text is the system's
/// description, and whoever knows the file names it.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A record file with a line that ends in a CR of its own.
class NotPlainFile : public std::runtime_error {
 public:
  NotPlainFile() : std::runtime_error("a line of the record file ends in a lone CR") {}
};

/// Writes at out the rows of the records whose field lines are lines, each
/// record's lines followed by a separator line, as in a record file, and
/// returns the end of the rows; sets widest to the most fields of a record
/// if that is more, and moves records on by the rows written. The stops of
/// up to 64 bytes are found at once and taken one by one, so that no field
/// waits for the scan of the one before it. out needs room for three times
/// the bytes of lines, and width and two blocks more for each record.
char* writeSpanRows(std::string_view lines, const SpanRows& rows, const CsvStops& stops, char* out,
                    std::size_t& widest, std::uint64_t& records);

/// Hands the rows of all records, in order, to write, a chunk of records at a
/// time; stops when write answers false, and answers false then. Throws
/// WiderRecord, having handed on only rows of narrower chunks, for a record
/// with more fields than width. Given progress, its records move on a chunk
/// at a time.
bool writeRows(const RecordTable& records, std::size_t width, char delimiter,
               const std::function<bool(std::string_view rows)>& write,
               Progress* progress = nullptr);

/// The rows of the records from first to last - 1, appended to out. Throws
/// WiderRecord for a record with more fields than width.
void appendRows(const RecordTable& records, std::uint32_t first, std::uint32_t last,
                std::size_t width, char delimiter, RowBuffer& out);

}  // namespace kestrel::csv
