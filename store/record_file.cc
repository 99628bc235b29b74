/*
 * Writes records as record file content, each field a CR LF-ended line and each record closed by
 * the separator line, and reads content back by splitting records with RecordSplitter and fields
 * with LineReader.
 */
#include "store/record_file.h"

#include "base/lines.h"

namespace kestrel {

std::string formatRecords(const std::vector<Record>& records) {
  std::string out;
  for (const Record& record : records) {
    for (const std::string& field : record) {
      out.append(field).append(kLineEnd);
    }
    out.append(kSeparatorLine);
  }
  return out;
}

std::vector<Record> parseRecords(std::string_view content, std::uint32_t columnCount) {
  std::vector<Record> records;
  RecordSplitter splitter(content);
  for (std::string_view lines; splitter.next(lines);) {
    Record& record = records.emplace_back();
    LineReader fields(lines);
    for (std::string_view field; fields.next(field);) {
      record.emplace_back(field);
    }
    // Only short records are padded with empty fields; a longer one keeps every field, so its size
    // may exceed columnCount.
    if (record.size() < columnCount) {
      record.resize(columnCount);
    }
  }
  return records;
}

}  // namespace kestrel
