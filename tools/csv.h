// Records as CSV (RFC 4180): a header row of column names, one row a record,
// fields quoted where needed, CR LF after every row. Bytes pass through
// unchanged; no encoding is assumed.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_table.h"

namespace kestrel::csv {

/// A CSV file that cannot become records: malformed, or holding a field that
/// the record file cannot store. line is the line, counted from 1, on which
/// the offending field begins.
class CsvError : public std::runtime_error {
 public:
  CsvError(std::uint32_t line, const std::string& message)
      : std::runtime_error(message), line_(line) {}
  std::uint32_t line() const { return line_; }

 private:
  std::uint32_t line_;
};

/// A row of a CSV file, with the line on which each of its fields begins.
struct Row {
  std::vector<std::string> fields;
  std::vector<std::uint32_t> lines;
};

/// The field as it stands in a row: quoted, with its quotes doubled, when it
/// holds a comma, a quote, CR or LF; unchanged otherwise.
std::string quoteField(std::string_view field);

/// The rows of a CSV file. A row ends at CR LF, and also at a lone LF or CR;
/// the last row needs no line end, and an empty content has no rows. Throws
/// CsvError for an unterminated quoted field, a quote inside an unquoted
/// field, or anything but a comma or a line end after a closing quote.
std::vector<Row> parseRows(std::string_view content);

/// The CSV of the records: a header row of the column names, then one row a
/// record. Records with more fields than columns put the extra fields in
/// unnamed columns (an empty header field each), and every row has as many
/// fields as the header, at least one.
std::string formatCsv(const std::vector<std::string>& columnNames, const RecordTable& records);

/// The records that the rows of a CSV file add to a collection with these
/// columns. The first row is a header, and skipped, when its first fields
/// equal the column names and any further ones are empty. A short row is
/// padded with empty fields; empty fields beyond the columns at a row's end are
/// dropped, other fields beyond them are kept. Throws CsvError for a malformed
/// file and for a field holding CR or LF or equal to the record separator.
std::vector<Record> recordsFromCsv(std::string_view content,
                                   const std::vector<std::string>& columnNames);

}  // namespace kestrel::csv
