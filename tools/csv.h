// Records as CSV (RFC 4180): a header row of column names, one row a record,
// fields quoted where needed, CR LF after every row. Besides the comma, the
// delimiters that spreadsheets use; bytes pass through unchanged unless a code
// page is given for the record file, and the CSV is then UTF-8.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_table.h"
#include "tools/encoding.h"

namespace kestrel::csv {

/// The ways a CSV file is written and read beyond RFC 4180.
struct Dialect {
  /// The field separator: any ASCII character but the quote, CR and LF.
  char delimiter = ',';
  /// The record file's code page, the CSV being UTF-8; none: bytes unchanged.
  const Encoding* encoding = nullptr;
  /// Export: the CSV begins with the UTF-8 byte-order mark EF BB BF.
  bool byteOrderMark = false;
  /// Import: a line break inside a field (CR LF, LF or CR) becomes one space.
  bool lineBreaksAsSpaces = false;
};

/// A CSV file that cannot become records: malformed, or holding a field that
/// the record file cannot store or that does not convert. line is the line,
/// counted from 1, on which the offending field begins (or, for a character
/// that does not convert, the line that holds it); field counts from 1 within
/// its row, and is 0 when the fault is not one field's.
class CsvError : public std::runtime_error {
 public:
  CsvError(std::uint32_t line, const std::string& message, std::uint32_t field = 0)
      : std::runtime_error(message), line_(line), field_(field) {}
  std::uint32_t line() const { return line_; }
  std::uint32_t field() const { return field_; }

 private:
  std::uint32_t line_;
  std::uint32_t field_;
};

/// A field of the collection that does not convert to UTF-8 on export.
/// record counts from 1, 0 standing for the column names; field counts from 1.
class ExportError : public std::runtime_error {
 public:
  ExportError(std::uint32_t record, std::uint32_t field, const std::string& message)
      : std::runtime_error(message), record_(record), field_(field) {}
  std::uint32_t record() const { return record_; }
  std::uint32_t field() const { return field_; }

 private:
  std::uint32_t record_;
  std::uint32_t field_;
};

/// A row of a CSV file, with the line on which each of its fields begins.
struct Row {
  std::vector<std::string> fields;
  std::vector<std::uint32_t> lines;
};

/// The field as it stands in a row: quoted, with its quotes doubled, when it
/// holds the delimiter, a quote, CR or LF; unchanged otherwise.
std::string quoteField(std::string_view field, char delimiter = ',');

/// The rows of a CSV file. A row ends at CR LF, and also at a lone LF or CR;
/// the last row needs no line end, and an empty content has no rows. Throws
/// CsvError for an unterminated quoted field, a quote inside an unquoted
/// field, or anything but the delimiter or a line end after a closing quote.
std::vector<Row> parseRows(std::string_view content, char delimiter = ',');

/// The CSV of the records: a header row of the column names, then one row a
/// record. Records with more fields than columns put the extra fields in
/// unnamed columns (an empty header field each), and every row has as many
/// fields as the header, at least one. With an encoding, the column names and
/// fields are converted to UTF-8; throws ExportError for one that does not
/// convert.
std::string formatCsv(const std::vector<std::string>& columnNames, const RecordTable& records,
                      const Dialect& dialect = {});

/// The records that the rows of a CSV file add to a collection with these
/// columns. A leading UTF-8 byte-order mark is skipped. With an encoding, each
/// field is converted from UTF-8 first. The first row is a header, and
/// skipped, when its first fields equal the column names and any further ones
/// are empty. A short row is padded with empty fields; empty fields beyond the
/// columns at a row's end are dropped, other fields beyond them are kept.
/// Throws CsvError for a UTF-16 byte-order mark, a malformed file, a field
/// that does not convert, and a field holding CR or LF (unless they become
/// spaces) or equal to the record separator.
std::vector<Record> recordsFromCsv(std::string_view content,
                                   const std::vector<std::string>& columnNames,
                                   const Dialect& dialect = {});

}  // namespace kestrel::csv
