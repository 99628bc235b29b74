// Records as CSV (RFC 4180): a header row of column names, one row a record,
// fields quoted where needed, CR LF after every row. Besides the comma, the
// delimiters that spreadsheets use; bytes pass through unchanged unless a code
// page is given for the record file, and the CSV is then UTF-8. Both ways
// stream: a CSV is written and read a piece at a time, whatever its size.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "store/record_table.h"
#include "tools/csv_progress.h"
#include "tools/csv_reader.h"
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

/// The rows of a CSV file, read by the rules of RowReader (csv_reader.h),
/// which reads a file a piece at a time. Throws CsvError for an unterminated
/// quoted field, a quote inside an unquoted field, or anything but the
/// delimiter or a line end after a closing quote.
std::vector<Row> parseRows(std::string_view content, char delimiter = ',');

/// A record with more fields than writeCsv was told a row may have.
class WiderRecord : public std::runtime_error {
 public:
  WiderRecord() : std::runtime_error("a record has more fields than the rows were to have") {}
};

/// Hands the CSV of the records to write a piece at a time, as it is made,
/// each piece a megabyte or so: a header row of the column names, then one
/// row a record. Records with more fields than columns put the extra fields
/// in unnamed columns (an empty header field each), and every row has as
/// many fields as the header, at least one. Stops at the first piece that
/// write does not take and answers its status. With an encoding, the column
/// names and fields are converted to UTF-8, every one of them before the
/// first piece is handed on: throws ExportError, having handed on nothing,
/// for one that does not convert. Given the width of the rows (the number of
/// columns, say, for a CSV that may be thrown away), writeCsv does not look
/// at every record's fields for it first, and throws WiderRecord for a
/// record with more fields.
/// Given progress, its records and allRecords move on as the rows are made.
Status writeCsv(const std::vector<std::string>& columnNames, const RecordTable& records,
                const Dialect& dialect, const std::function<Status(std::string_view)>& write,
                std::size_t width = 0, Progress* progress = nullptr);

/// writeCsv straight from a record file's lines, as cat would read them,
/// without a code page and without its records loaded (csv_file_rows.h); no
/// file gives the header alone. Throws NotPlainFile (csv_rows.h), having
/// handed on nothing unless the width was given, for a file with a line
/// ending in a lone CR, and FatalError when a read fails. Given progress,
/// its bytes and records move on as the rows are made.
Status writeFileCsv(const std::vector<std::string>& columnNames, ReadableFile* file,
                    const Dialect& dialect, const std::function<Status(std::string_view)>& write,
                    std::size_t width = 0, Progress* progress = nullptr);

/// The whole CSV of writeCsv in one text.
std::string formatCsv(const std::vector<std::string>& columnNames, const RecordTable& records,
                      const Dialect& dialect = {});

/// Makes the records that the rows of a CSV file add to a collection with
/// these columns, read a piece at a time, as the lines the record file holds
/// them in: each field followed by CR LF, then the separator line. A leading
/// UTF-8 byte-order mark is skipped. With an encoding, each field is
/// converted from UTF-8 first. The first row is a header, and skipped, when
/// its first fields equal the column names and any further ones are empty.
/// A short row is padded with empty fields; empty fields beyond the columns
/// at a row's end are dropped, other fields beyond them are kept. Throws
/// CsvError for a UTF-16 byte-order mark, a malformed file, a field that does
/// not convert, and a field holding CR or LF (unless they become spaces) or
/// equal to the record separator.
class RecordMaker {
 public:
  RecordMaker(const std::vector<std::string>& columnNames, const Dialect& dialect);

  /// Reads the next bytes of the CSV file.
  void read(std::string_view bytes);
  /// The end of the CSV file.
  void finish();
  /// The lines of the records made since the last restart.
  std::string_view made() const { return reader_.kept(); }
  /// How many records have been made in all.
  std::uint64_t records() const { return records_; }
  /// Reads anew from a row's start of the same CSV file, with no records made
  /// and no lines taken yet, counting lines from 1 there. Only a file's start
  /// (atFileStart) may begin with a byte-order mark and a header row.
  void restart(bool atFileStart);
  /// The line being read, counted from 1 where the reading began.
  std::uint32_t line() const { return reader_.line(); }

 private:
  // Hands the bytes of the file's start to the reader, without a UTF-8
  // byte-order mark; throws for a UTF-16 one.
  void begin();
  // Makes the record of a row, or skips the header row.
  void takeRow(const RowView& row);

  std::vector<std::string> columnNames_;
  Dialect dialect_;
  RowReader reader_;
  RowReader::OnRow onRow_;
  std::string start_;  // the first bytes, until a byte-order mark is told from none
  bool begun_ = false;
  bool firstRow_ = true;
  std::vector<std::string> texts_;  // a row's fields, when they are changed
  std::uint64_t records_ = 0;
};

/// The records of the rows of a whole CSV file, made by RecordMaker.
std::vector<Record> recordsFromCsv(std::string_view content,
                                   const std::vector<std::string>& columnNames,
                                   const Dialect& dialect = {});

}  // namespace kestrel::csv
