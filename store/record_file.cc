#include "store/record_file.h"

#include "base/lines.h"

namespace kestrel {

std::string formatRecords(const std::vector<Record>& records) {
  std::string out;
  for (const Record& record : records) {
    for (const std::string& field : record) {
      out.append(field).append("\r\n");
    }
    out.append(kRecordSeparator).append("\r\n");
  }
  return out;
}

std::vector<Record> parseRecords(std::string_view content, std::uint32_t columnCount) {
  std::vector<Record> records;
  Record current;
  bool currentHasText = false;  // whether the open record holds a non-empty line
  LineReader lines(content);
  std::string_view line;
  while (lines.next(line)) {
    if (line == kRecordSeparator) {
      records.push_back(std::move(current));
      current = Record();
      currentHasText = false;
    } else {
      current.emplace_back(line);
      currentHasText = currentHasText || !line.empty();
    }
  }
  if (currentHasText) {
    records.push_back(std::move(current));
  }
  for (Record& record : records) {
    if (record.size() < columnCount) {
      record.resize(columnCount);
    }
  }
  return records;
}

}  // namespace kestrel
