#include "tools/csv.h"

#include <algorithm>

namespace kestrel::csv {

namespace {

// Reads a CSV content field by field, counting lines as it goes, line ends
// inside quoted fields included.
class RowReader {
 public:
  explicit RowReader(std::string_view content) : rest_(content) {}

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
      if (end == ',') {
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
  // Reads one field and stops before the comma or line end that follows it.
  std::string readField() {
    if (!rest_.empty() && rest_.front() == '"') {
      return readQuotedField();
    }
    std::size_t end = 0;
    while (end < rest_.size() && rest_[end] != ',' && rest_[end] != '\r' && rest_[end] != '\n') {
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
      if (!rest_.empty() && rest_.front() != ',' && rest_.front() != '\r' &&
          rest_.front() != '\n') {
        throw CsvError(start, "text after the closing quote of a field");
      }
      return field;
    }
  }

  void countLineEnds(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
        ++line_;
      }
    }
  }

  std::string_view rest_;
  std::uint32_t line_ = 1;
};

void appendRow(std::string& out, const std::vector<std::string_view>& fields) {
  if (fields.size() == 1 && fields[0].empty()) {
    out.append("\"\"\r\n");  // a row of one empty field, not an empty line
    return;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      out.push_back(',');
    }
    out.append(quoteField(fields[i]));
  }
  out.append("\r\n");
}

bool isHeader(const Row& row, const std::vector<std::string>& columnNames) {
  if (row.fields.size() < columnNames.size()) {
    return false;
  }
  for (std::size_t i = 0; i < row.fields.size(); ++i) {
    const bool matches =
        i < columnNames.size() ? row.fields[i] == columnNames[i] : row.fields[i].empty();
    if (!matches) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string quoteField(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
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

std::vector<Row> parseRows(std::string_view content) {
  std::vector<Row> rows;
  RowReader reader(content);
  Row row;
  while (reader.next(row)) {
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string formatCsv(const std::vector<std::string>& columnNames, const RecordTable& records) {
  std::size_t width = std::max<std::size_t>(columnNames.size(), 1);
  for (std::uint32_t r = 0; r < records.size(); ++r) {
    width = std::max<std::size_t>(width, records.fieldCount(r));
  }
  std::string out;
  std::vector<std::string_view> fields(width);
  for (std::size_t i = 0; i < width; ++i) {
    fields[i] = i < columnNames.size() ? std::string_view(columnNames[i]) : std::string_view();
  }
  appendRow(out, fields);
  for (std::uint32_t r = 0; r < records.size(); ++r) {
    std::fill(fields.begin(), fields.end(), std::string_view());
    FieldReader reader = records.fields(r);
    std::string_view field;
    for (std::size_t i = 0; reader.next(field); ++i) {
      fields[i] = field;
    }
    appendRow(out, fields);
  }
  return out;
}

std::vector<Record> recordsFromCsv(std::string_view content,
                                   const std::vector<std::string>& columnNames) {
  std::vector<Row> rows = parseRows(content);
  const std::size_t first = !rows.empty() && isHeader(rows.front(), columnNames) ? 1 : 0;
  std::vector<Record> records;
  records.reserve(rows.size() - first);
  for (std::size_t r = first; r < rows.size(); ++r) {
    Row& row = rows[r];
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
      const std::string& field = row.fields[i];
      if (field.find_first_of("\r\n") != std::string::npos) {
        throw CsvError(row.lines[i],
                       "a field holds a line end, which the record file cannot store");
      }
      if (field == kRecordSeparator) {
        throw CsvError(row.lines[i],
                       "a field equals the record separator C2 AD, which the record file cannot "
                       "store as a field");
      }
    }
    Record record = std::move(row.fields);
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
