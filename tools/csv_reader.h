// CSV (RFC 4180) read a piece at a time: each row is handed on as soon as it
// is complete, so that a file of any size is read through the buffer of a
// single row. A taker may keep a row's bytes where they were read, as the
// start of what it makes of them, so that a row of a hundred megabytes is
// not copied to become a record. A row ends at CR LF, and also at a lone LF or CR; the last row
// needs no line end, and an empty file has no rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/csv_scan.h"
#include "tools/growing_bytes.h"

namespace kestrel::csv {

/// A row just read. Its bytes hold each field followed by CR LF, as the
/// record file holds a field, whatever line end the CSV had.
class RowView {
 public:
  std::size_t size() const { return fields_.size(); }
  /// Field i, without its CR LF.
  std::string_view field(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : fields_[i - 1].end + 2;
    return std::string_view(bytes_ + begin, fields_[i].end - begin);
  }
  /// The line on which field i begins, counted from 1.
  std::uint32_t line(std::size_t i) const { return fields_[i].line; }
  /// Whether field i holds a line end (only a quoted field can).
  bool holdsLineEnd(std::size_t i) const { return fields_[i].lineEnds; }
  /// Whether a field holds a line end or is two bytes long: only such a
  /// row can hold a field that the record file cannot store.
  bool suspect() const { return suspect_; }
  /// The fields from 0 to count - 1, each followed by CR LF.
  std::string_view lines(std::size_t count) const {
    return std::string_view(bytes_, count == 0 ? 0 : fields_[count - 1].end + 2);
  }

 private:
  friend class RowReader;
  struct Field {
    std::size_t end;     // where the field ends in bytes_
    std::uint32_t line;  // the line it begins on
    bool lineEnds;       // whether it holds a line end
  };
  const char* bytes_ = nullptr;
  std::vector<Field> fields_;
  bool suspect_ = false;
};

class RowReader {
 public:
  using OnRow = std::function<void(const RowView& row)>;

  explicit RowReader(char delimiter = ',') : delimiter_(delimiter), stops_(delimiter) {}

  /// Reads the next bytes of the CSV and calls onRow for each row they
  /// complete. Throws CsvError for a quote inside a field that does not begin
  /// with one, or text after the closing quote of a field, naming the line on
  /// which the field begins and the field's number in its row.
  void read(std::string_view bytes, const OnRow& onRow);
  /// The end of the CSV: calls onRow for a last row without a line end.
  /// Throws CsvError, named alike, for a quoted field that is not closed.
  void finish(const OnRow& onRow);
  /// Reads anew, from line 1, as at a file's start; keeps the memory it has.
  void restart();
  /// The line being read, counted from 1: after a row's end, one more than
  /// the line ends read.
  std::uint32_t line() const { return line_; }

  /// Inside onRow: keeps the row's first bytes where they are, after the
  /// bytes kept before; the rest of the row is dropped. Without it the
  /// whole row is dropped once onRow returns. The row may not be looked at
  /// after a keep or an add.
  void keep(std::size_t rowBytes) { kept_ += rowBytes; }
  /// Inside onRow: adds text after the bytes kept.
  void add(std::string_view text);
  /// The bytes kept and added since the last clearKept.
  std::string_view kept() const { return std::string_view(bytes_.data(), kept_); }
  void clearKept() {
    kept_ = 0;
    size_ = 0;
  }

 private:
  enum class State {
    kRowStart,       // before the first field of a row
    kFieldStart,     // after a delimiter
    kPlain,          // inside a field that does not begin with a quote
    kQuoted,         // inside a quoted field
    kQuoteInQuoted,  // just after a quote inside a quoted field
    kAfterCr,        // just after a CR that ended a row
  };

  // Reads fields that do not begin with a quote, and the rows they end, from
  // at on, the stops of 64 bytes found at once; returns where it stopped: at
  // the end, or after the quote that begins a field.
  std::size_t readPlainFields(std::string_view bytes, std::size_t at, const OnRow& onRow);
  // Reads a quoted field's text up to its closing quote, or up to end.
  const char* readQuoted(const char* data, const char* end);
  // Begins a field at the line being read.
  void beginField() {
    fieldLine_ = line_;
    fieldBreaks_ = false;
  }
  // The number in its row, counted from 1, of the field being read.
  std::uint32_t fieldNumber() const { return static_cast<std::uint32_t>(row_.fields_.size() + 1); }
  // Ends the field being read, after its last byte.
  void endField() {
    const std::size_t end = size_ - kept_;  // in the row
    const std::size_t begin = row_.fields_.empty() ? 0 : row_.fields_.back().end + 2;
    row_.suspect_ = row_.suspect_ || fieldBreaks_ || end - begin == 2;
    row_.fields_.push_back(RowView::Field{end, fieldLine_, fieldBreaks_});
    bytes_.data()[size_] = '\r';
    bytes_.data()[size_ + 1] = '\n';
    size_ += 2;
  }
  // Ends the row at the line end at data, or at the end of the CSV.
  void endRow(const OnRow& onRow);
  // Room for the row to take size more bytes read.
  void makeRoom(std::size_t size);

  char delimiter_;
  CsvStops stops_;
  State state_ = State::kRowStart;
  const char* begin_ = nullptr;  // the bytes being read, which may all be read at once
  std::uint32_t line_ = 1;       // the line being read
  std::uint32_t fieldLine_ = 1;  // the line on which the field being read begins
  bool fieldBreaks_ = false;     // whether the field being read holds a line end
  bool quotedCr_ = false;        // the quoted field's last byte is a CR
  GrowingBytes bytes_;           // the bytes kept, then the row being read
  std::size_t kept_ = 0;         // how much of bytes_ the bytes kept fill
  std::size_t size_ = 0;         // how much of bytes_ they and the row fill
  std::size_t reading_ = 0;      // the bytes of the read under way
  RowView row_;
};

}  // namespace kestrel::csv
