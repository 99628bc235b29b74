#include "store/record_file.h"

#include "console/fatal_error.h"
#include "console/lines.h"

namespace kestrel {

RecordFileState readRecordFile(FileSystem& files, const std::string& path,
                               std::uint32_t columnCount, RecordTable& table) {
  table.clear();
  if (!files.exists(path)) {
    return RecordFileState::kMissing;
  }
  std::unique_ptr<FileContent> content = files.mapFile(path);
  if (!content) {
    return RecordFileState::kUnreadable;
  }
  table = RecordTable::fromFile(std::move(content), columnCount);
  return RecordFileState::kRead;
}

bool writeRecordFile(FileSystem& files, const std::string& path, const RecordTable& table) {
  return replaceFile(files, path, [&](WritableFile& file) {
    return table.writeContent(
        [&](const std::vector<std::string_view>& pieces) { return file.appendPieces(pieces); });
  });
}

void deleteRecordFile(FileSystem& files, const std::string& path) {
  const std::string failure = files.remove(path);
  if (!failure.empty()) {
    throw FatalError(path + ": " + failure);
  }
}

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
