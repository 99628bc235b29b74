#include "tools/csv.h"

#include <algorithm>

#include "store/record_file.h"
#include "store/record_grammar.h"

namespace kestrel::csv {

namespace {

// The number of line ends in the text: CR LF, lone LF and lone CR each one.
std::uint32_t lineEnds(std::string_view text) {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = lineEndAt(text.substr(i));
    count += end > 0 ? 1 : 0;
    i += std::max<std::size_t>(end, 1);
  }
  return count;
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

// A CSV field in the record file's code page: converted from UTF-8; throws
// CsvError, naming the line of the character, when it does not convert.
std::string convertedField(std::string_view field, std::uint32_t line, std::uint32_t number,
                           const Encoding& encoding) {
  try {
    return encoding.fromUtf8(field);
  } catch (const EncodingError& error) {
    throw CsvError(line + lineEnds(field.substr(0, error.offset())), error.what(), number);
  }
}

[[noreturn]] void refuseLineEnd(std::uint32_t line, std::uint32_t number) {
  throw CsvError(line,
                 "a field holds a line end, which the record file cannot store "
                 "(--line-breaks space makes each line break a space)",
                 number);
}

// Throws CsvError for a field the record file cannot store as a field.
void checkNotSeparator(std::string_view field, std::uint32_t line, std::uint32_t number) {
  if (field == kRecordSeparator) {
    throw CsvError(line,
                   "a field equals the record separator C2 AD, which the record file cannot "
                   "store as a field",
                   number);
  }
}

// Whether the fields of a row are the column names, and nothing but empty
// fields after them.
template <class Field>
bool isHeader(std::size_t size, const Field& field, const std::vector<std::string>& columnNames) {
  if (size < columnNames.size()) {
    return false;
  }
  for (std::size_t i = 0; i < size; ++i) {
    const std::string_view text = field(i);
    if (i < columnNames.size() ? text != columnNames[i] : !text.empty()) {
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
  const RowReader::OnRow keep = [&](const RowView& view) {
    Row& row = rows.emplace_back();
    for (std::size_t i = 0; i < view.size(); ++i) {
      row.fields.emplace_back(view.field(i));
      row.lines.push_back(view.line(i));
    }
  };
  RowReader reader(delimiter);
  reader.read(content, keep);
  reader.finish(keep);
  return rows;
}

RecordMaker::RecordMaker(const std::vector<std::string>& columnNames, const Dialect& dialect)
    : columnNames_(columnNames),
      dialect_(dialect),
      reader_(dialect.delimiter),
      onRow_([this](const RowView& row) { takeRow(row); }) {}

void RecordMaker::read(std::string_view bytes) {
  if (!begun_) {
    // Three bytes tell a byte-order mark from none.
    const std::size_t take = std::min(bytes.size(), 3 - start_.size());
    start_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (start_.size() < 3) {
      return;
    }
    begin();
  }
  reader_.read(bytes, onRow_);
}

void RecordMaker::restart(bool atFileStart) {
  reader_.restart();
  start_.clear();
  begun_ = !atFileStart;
  firstRow_ = atFileStart;
  records_ = 0;
}

void RecordMaker::finish() {
  if (!begun_) {
    begin();
  }
  reader_.finish(onRow_);
}

void RecordMaker::begin() {
  begun_ = true;
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  std::string_view start = start_;
  if (start.starts_with(kUtf8Mark)) {
    start.remove_prefix(kUtf8Mark.size());
  } else if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
    // Its text would be read as bytes between NULs (UTF-32 begins alike).
    throw CsvError(1, std::string("the file begins with the byte-order mark ") +
                          (start[0] == '\xFF' ? "FF FE of UTF-16 (little-endian)"
                                              : "FE FF of UTF-16 (big-endian)") +
                          "; save it as CSV in UTF-8, or in a code page");
  }
  reader_.read(start, onRow_);
}

void RecordMaker::takeRow(const RowView& row) {
  const std::size_t size = row.size();
  // The fields as read, unless a conversion changes them.
  const bool changes = dialect_.encoding != nullptr || dialect_.lineBreaksAsSpaces;
  if (changes) {
    texts_.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
      texts_[i] = dialect_.encoding
                      ? convertedField(row.field(i), row.line(i), static_cast<std::uint32_t>(i + 1),
                                       *dialect_.encoding)
                      : std::string(row.field(i));
    }
  }
  const auto field = [&](std::size_t i) {
    return changes ? std::string_view(texts_[i]) : row.field(i);
  };
  if (firstRow_) {
    firstRow_ = false;
    if (isHeader(size, field, columnNames_)) {
      return;
    }
  }
  for (std::size_t i = 0; i < size && (changes || row.suspect()); ++i) {
    const auto number = static_cast<std::uint32_t>(i + 1);
    if (row.holdsLineEnd(i)) {
      if (!dialect_.lineBreaksAsSpaces) {
        refuseLineEnd(row.line(i), number);
      }
      texts_[i] = lineBreaksAsSpaces(texts_[i]);
    }
    checkNotSeparator(field(i), row.line(i), number);
  }
  // Empty fields beyond the columns at the row's end are dropped.
  std::size_t kept = size;
  while (kept > columnNames_.size() && field(kept - 1).empty()) {
    --kept;
  }
  // The fields' lines are kept where the reader put them, unless changed.
  if (changes) {
    for (std::size_t i = 0; i < kept; ++i) {
      reader_.add(texts_[i]);
      reader_.add("\r\n");
    }
  } else {
    reader_.keep(row.lines(kept).size());  // each field is followed by CR LF there already
  }
  for (std::size_t i = kept; i < columnNames_.size(); ++i) {
    reader_.add("\r\n");
  }
  reader_.add(kSeparatorLine);
  ++records_;
}

std::vector<Record> recordsFromCsv(std::string_view content,
                                   const std::vector<std::string>& columnNames,
                                   const Dialect& dialect) {
  RecordMaker maker(columnNames, dialect);
  maker.read(content);
  maker.finish();
  return parseRecords(maker.made(), 0);
}

}  // namespace kestrel::csv
