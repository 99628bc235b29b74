#include "tools/csv.h"

#include <algorithm>

namespace kestrel::csv {

namespace {

// The number of line ends in the text: CR LF, lone LF and lone CR each one.
std::uint32_t lineEnds(std::string_view text) {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++count;
    }
  }
  return count;
}

// Reads a CSV content field by field, counting lines as it goes, line ends
// inside quoted fields included.
class RowReader {
 public:
  RowReader(std::string_view content, char delimiter) : rest_(content), delimiter_(delimiter) {}

  /// Reads the next row into row; false when the content is used up.
  bool next(Row& row) {
    row = Row();
    if (rest_.empty()) {
      return false;
    }
    for (;;) {
      row.lines.push_back(line_);
      row.fields.push_back(readField());
      if (rest_.empty()) {
        return true;  // the last row, without a line end
      }
      const char end = rest_.front();
      rest_.remove_prefix(1);
      if (end == delimiter_) {
        continue;
      }
      // A line end: CR LF, or a lone LF or CR.
      if (end == '\r' && !rest_.empty() && rest_.front() == '\n') {
        rest_.remove_prefix(1);
      }
      ++line_;
      return true;
    }
  }

 private:
  // Reads one field and stops before the delimiter or line end that follows it.
  std::string readField() {
    if (!rest_.empty() && rest_.front() == '"') {
      return readQuotedField();
    }
    std::size_t end = 0;
    while (end < rest_.size() && rest_[end] != delimiter_ && rest_[end] != '\r' &&
           rest_[end] != '\n') {
      if (rest_[end] == '"') {
        throw CsvError(line_, "a quote inside a field that does not begin with one");
      }
      ++end;
    }
    std::string field(rest_.substr(0, end));
    rest_.remove_prefix(end);
    return field;
  }

  std::string readQuotedField() {
    const std::uint32_t start = line_;
    rest_.remove_prefix(1);
    std::string field;
    for (;;) {
      const std::size_t quote = rest_.find('"');
      if (quote == std::string_view::npos) {
        throw CsvError(start, "a quoted field is not closed");
      }
      countLineEnds(rest_.substr(0, quote));
      field.append(rest_.substr(0, quote));
      rest_.remove_prefix(quote + 1);
      if (!rest_.empty() && rest_.front() == '"') {
        field.push_back('"');  // a doubled quote stands for one
        rest_.remove_prefix(1);
        continue;
      }
      if (!rest_.empty() && rest_.front() != delimiter_ && rest_.front() != '\r' &&
          rest_.front() != '\n') {
        throw CsvError(start, "text after the closing quote of a field");
      }
      return field;
    }
  }

  void countLineEnds(std::string_view text) { line_ += lineEnds(text); }

  std::string_view rest_;
  char delimiter_;
  std::uint32_t line_ = 1;
};

void appendRow(std::string& out, const std::vector<std::string_view>& fields, char delimiter) {
  if (fields.size() == 1 && fields[0].empty()) {
    out.append("\"\"\r\n");  // a row of one empty field, not an empty line
    return;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      out.push_back(delimiter);
    }
    out.append(quoteField(fields[i], delimiter));
  }
  out.append("\r\n");
}

// The content without a leading UTF-8 byte-order mark. A file that begins
// with the mark of UTF-16 (or of UTF-32, which begins alike) is refused: its
// text would be read as bytes between NULs.
std::string_view withoutByteOrderMark(std::string_view content) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  if (content.substr(0, 3) == kUtf8Mark) {
    return content.substr(3);
  }
  const std::string_view start = content.substr(0, 2);
  if (start == "\xFF\xFE" || start == "\xFE\xFF") {
    throw CsvError(1, std::string("the file begins with the byte-order mark ") +
                          (start[0] == '\xFF' ? "FF FE of UTF-16 (little-endian)"
                                              : "FE FF of UTF-16 (big-endian)") +
                          "; save it as CSV in UTF-8, or in a code page");
  }
  return content;
}

// Each line break in the field, CR LF, LF or CR, as one space.
std::string lineBreaksAsSpaces(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\r' && i + 1 < field.size() && field[i + 1] == '\n') {
      continue;  // the LF that follows stands for both
    }
    out.push_back(field[i] == '\r' || field[i] == '\n' ? ' ' : field[i]);
  }
  return out;
}

// A CSV field in the record file's code page: converted from UTF-8 when the
// dialect says so; throws CsvError, naming the line of the character, when it
// does not convert.
std::string convertedField(std::string_view field, std::uint32_t line, std::uint32_t number,
                           const Dialect& dialect) {
  if (!dialect.encoding) {
    return std::string(field);
  }
  try {
    return dialect.encoding->fromUtf8(field);
  } catch (const EncodingError& error) {
    throw CsvError(line + lineEnds(field.substr(0, error.offset())), error.what(), number);
  }
}

// The field as the record file stores it: its line breaks made spaces when
// the dialect says so; throws CsvError for a field the file cannot store.
std::string storableField(std::string field, std::uint32_t line, std::uint32_t number,
                          const Dialect& dialect) {
  if (dialect.lineBreaksAsSpaces) {
    field = lineBreaksAsSpaces(field);
  }
  if (field.find_first_of("\r\n") != std::string::npos) {
    throw CsvError(line,
                   "a field holds a line end, which the record file cannot store "
                   "(--line-breaks space makes each line break a space)",
                   number);
  }
  if (field == kRecordSeparator) {
    throw CsvError(line,
                   "a field equals the record separator C2 AD, which the record file cannot "
                   "store as a field",
                   number);
  }
  return field;
}

// A text as the CSV holds it: converted to UTF-8 when the dialect says so.
std::string csvText(std::string_view text, const Dialect& dialect, std::uint32_t record,
                    std::uint32_t field) {
  if (!dialect.encoding) {
    return std::string(text);
  }
  try {
    return dialect.encoding->toUtf8(text);
  } catch (const EncodingError& error) {
    throw ExportError(record, field, error.what());
  }
}

bool isHeader(const Record& row, const std::vector<std::string>& columnNames) {
  if (row.size() < columnNames.size()) {
    return false;
  }
  for (std::size_t i = 0; i < row.size(); ++i) {
    const bool matches = i < columnNames.size() ? row[i] == columnNames[i] : row[i].empty();
    if (!matches) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string quoteField(std::string_view field, char delimiter) {
  if (field.find_first_of("\"\r\n") == std::string_view::npos &&
      field.find(delimiter) == std::string_view::npos) {
    return std::string(field);
  }
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') {
      quoted.push_back('"');
    }
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::vector<Row> parseRows(std::string_view content, char delimiter) {
  std::vector<Row> rows;
  RowReader reader(content, delimiter);
  Row row;
  while (reader.next(row)) {
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string formatCsv(const std::vector<std::string>& columnNames, const RecordTable& records,
                      const Dialect& dialect) {
  std::size_t width = std::max<std::size_t>(columnNames.size(), 1);
  for (std::uint32_t r = 0; r < records.size(); ++r) {
    width = std::max<std::size_t>(width, records.fieldCount(r));
  }
  std::string out = dialect.byteOrderMark ? "\xEF\xBB\xBF" : "";
  // Converted texts live here while their row is written.
  std::vector<std::string> converted(width);
  std::vector<std::string_view> fields(width);
  for (std::size_t i = 0; i < width; ++i) {
    converted[i] = i < columnNames.size() ? csvText(columnNames[i], dialect, 0, i + 1) : "";
    fields[i] = converted[i];
  }
  appendRow(out, fields, dialect.delimiter);
  for (std::uint32_t r = 0; r < records.size(); ++r) {
    std::fill(fields.begin(), fields.end(), std::string_view());
    FieldReader reader = records.fields(r);
    std::string_view field;
    for (std::size_t i = 0; reader.next(field); ++i) {
      if (dialect.encoding) {
        converted[i] = csvText(field, dialect, r + 1, i + 1);
        field = converted[i];
      }
      fields[i] = field;
    }
    appendRow(out, fields, dialect.delimiter);
  }
  return out;
}

std::vector<Record> recordsFromCsv(std::string_view content,
                                   const std::vector<std::string>& columnNames,
                                   const Dialect& dialect) {
  std::vector<Row> rows = parseRows(withoutByteOrderMark(content), dialect.delimiter);
  std::vector<Record> records;
  records.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Row& row = rows[r];
    Record record(row.fields.size());
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
      record[i] = convertedField(row.fields[i], row.lines[i], i + 1, dialect);
    }
    if (r == 0 && isHeader(record, columnNames)) {
      continue;
    }
    for (std::size_t i = 0; i < record.size(); ++i) {
      record[i] = storableField(std::move(record[i]), row.lines[i], i + 1, dialect);
    }
    while (record.size() > columnNames.size() && record.back().empty()) {
      record.pop_back();
    }
    if (record.size() < columnNames.size()) {
      record.resize(columnNames.size());
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace kestrel::csv
