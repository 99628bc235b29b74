// The export. Without a code page, each record's field lines are turned
// into its row a block at a time, in chunks of records made side by side and
// handed on in order (csv_rows.h); with a code page, field by field. Either
// way the CSV is handed on a megabyte or so at a time, as it is made.
#include <algorithm>
#include <cstring>

#include "tools/csv.h"
#include "tools/csv_file_rows.h"
#include "tools/csv_rows.h"

namespace kestrel::csv {

namespace {

// The CSV gathered before it is handed on.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Gathers small bits of the CSV and hands it on a piece at a time.
class Output {
 public:
  explicit Output(const std::function<Status(std::string_view)>& write) : write_(write) {}
  void append(std::string_view text) {
    bytes_.append(text);
    if (bytes_.size() >= kPieceBytes) {
      flush();
    }
  }
  // Hands on what was gathered, then bytes; false once a piece was not taken.
  bool handOn(std::string_view bytes) {
    flush();
    if (status_.ok() && !bytes.empty()) {
      status_ = write_(bytes);
    }
    return status_.ok();
  }
  bool flush() {
    if (status_.ok() && !bytes_.empty()) {
      status_ = write_(bytes_);
    }
    bytes_.clear();
    return status_.ok();
  }
  bool failed() const { return !status_.ok(); }
  const Status& status() const { return status_; }

 private:
  const std::function<Status(std::string_view)>& write_;
  std::string bytes_;
  Status status_;
};

// A row of texts, each quoted as it needs, padded to width.
void appendRow(Output& output, const std::vector<std::string>& texts, std::size_t width,
               char delimiter) {
  std::string row;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) {
      row.push_back(delimiter);
    }
    row.append(quoteField(texts[i], delimiter));
  }
  row.resize(row.size() + width + 4);
  char* const end = endRow(row.data() + row.size() - width - 4, texts.size(),
                           !texts.empty() && texts.back().empty(), width, delimiter);
  row.resize(static_cast<std::size_t>(end - row.data()));
  output.append(row);
}

// The texts of the column names, then of each record's fields, in UTF-8;
// calls take(texts) for each. Throws ExportError for a text that does not
// convert.
template <class Take>
void convertAll(const std::vector<std::string>& columnNames, const RecordTable& records,
                const Encoding& encoding, Take take) {
  const auto convert = [&](std::string_view text, std::uint32_t record, std::size_t field) {
    try {
      return encoding.toUtf8(text);
    } catch (const EncodingError& error) {
      throw ExportError(record, static_cast<std::uint32_t>(field + 1), error.what());
    }
  };
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < columnNames.size(); ++i) {
    texts.push_back(convert(columnNames[i], 0, i));
  }
  take(texts);
  for (std::uint32_t r = 0; r < records.size(); ++r) {
    texts.clear();
    FieldReader fields = records.fields(r);
    for (std::string_view field; fields.next(field);) {
      texts.push_back(convert(field, r + 1, texts.size()));
    }
    take(texts);
  }
}

}  // namespace

Status writeCsv(const std::vector<std::string>& columnNames, const RecordTable& records,
                const Dialect& dialect, const std::function<Status(std::string_view)>& write,
                std::size_t width, Progress* progress) {
  if (progress != nullptr) {
    progress->allRecords = records.size();
  }
  width = width > 0 ? std::max(width, columnNames.size()) : rowWidth(records, columnNames.size());
  const char delimiter = dialect.delimiter;
  Output output(write);
  if (dialect.encoding) {
    // Every text is converted once before anything is handed on.
    convertAll(columnNames, records, *dialect.encoding, [](const std::vector<std::string>&) {});
  }
  if (dialect.byteOrderMark) {
    output.append("\xEF\xBB\xBF");
  }
  if (dialect.encoding) {
    bool header = true;
    convertAll(columnNames, records, *dialect.encoding, [&](const std::vector<std::string>& texts) {
      if (texts.size() > width) {
        throw WiderRecord();
      }
      if (!output.failed()) {
        appendRow(output, texts, width, delimiter);
      }
      // Record by record, as the texts are converted: the header row aside.
      if (progress != nullptr && !header) {
        progress->records.fetch_add(1, std::memory_order_relaxed);
      }
      header = false;
    });
  } else {
    appendRow(output, columnNames, width, delimiter);
    writeRows(
        records, width, delimiter, [&](std::string_view rows) { return output.handOn(rows); },
        progress);
  }
  output.flush();
  return output.status();
}

Status writeFileCsv(const std::vector<std::string>& columnNames, ReadableFile* file,
                    const Dialect& dialect, const std::function<Status(std::string_view)>& write,
                    std::size_t width, Progress* progress) {
  const std::size_t columns = std::max<std::size_t>(columnNames.size(), 1);
  width = std::max(width > 0 ? width : file ? fileRowWidth(*file) : 0, columns);
  Output output(write);
  if (dialect.byteOrderMark) {
    output.append("\xEF\xBB\xBF");
  }
  appendRow(output, columnNames, width, dialect.delimiter);
  if (file != nullptr) {
    writeFileRows(
        *file, width, dialect.delimiter, [&](std::string_view rows) { return output.handOn(rows); },
        progress);
  }
  output.flush();
  return output.status();
}

std::string formatCsv(const std::vector<std::string>& columnNames, const RecordTable& records,
                      const Dialect& dialect) {
  std::string csv;
  (void)writeCsv(columnNames, records, dialect, [&](std::string_view piece) {
    csv.append(piece);
    return Status();
  });
  return csv;
}

}  // namespace kestrel::csv
