// Loading the record table from a record file's content: in place where every
// line ends alike, line by line into the second arena where not.
#include <algorithm>
#include <cstring>

#include "base/lines.h"
#include "store/record_table.h"

namespace kestrel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kSeparatorLine = "\xC2\xAD\r\n";

// How the first line of the content ends; CR LF when no line does.
LineEnds firstLineEnd(std::string_view content) {
  const void* feed = std::memchr(content.data(), '\n', content.size());
  const std::size_t end =
      feed == nullptr ? content.size()
                      : static_cast<std::size_t>(static_cast<const char*>(feed) - content.data());
  const bool returnFirst = std::memchr(content.data(), '\r', end) != nullptr;
  return feed != nullptr && !returnFirst ? LineEnds::kLf : LineEnds::kCrLf;
}

LineKernel fastestKernel() {
  static const LineKernel fastest = lineKernels().front().kernel;
  return fastest;
}

}  // namespace

RecordTable RecordTable::fromFile(std::string content, std::uint32_t columnCount,
                                  LineKernel kernel) {
  return fromFile(std::make_unique<FileContentInMemory>(std::move(content)), columnCount, kernel);
}

RecordTable RecordTable::fromFile(std::unique_ptr<FileContent> file, std::uint32_t columnCount,
                                  LineKernel kernel) {
  RecordTable table;
  table.columnCount_ = columnCount;
  const std::string_view content = file->bytes();
  if (!table.loadInPlace(content, firstLineEnd(content), kernel ? kernel : fastestKernel())) {
    // Line ends of more than one kind: every line goes through the line reader.
    table.starts_.clear();
    table.loadAnyLineEnds(content);
    return table;
  }
  table.loaded_ = std::move(file);
  table.loadedBytes_ = content;
  table.size_ = static_cast<std::uint32_t>(table.starts_.size());
  if (table.size_ > 0) {
    table.runs_.push_back(Run{0, table.size_, false});
    table.runStarts_.push_back(0);
  }
  table.padding_.reserve(columnCount * kLineEnd.size() + kSeparatorLine.size());
  for (std::uint32_t i = 0; i < columnCount; ++i) {
    table.padding_.append(kLineEnd);
  }
  table.padding_.append(kSeparatorLine);
  // What follows the last separator line, if anything, keeps the plain rules.
  table.loadAnyLineEnds(content.substr(table.loadedEnd_));
  return table;
}

bool RecordTable::loadInPlace(std::string_view content, LineEnds lineEnds, LineKernel kernel) {
  loadedLineEnds_ = lineEnds;
  LineScan scan;
  scan.data = content.data();
  scan.size = content.size();
  scan.lineEnds = lineEnds;
  scan.columnCount = columnCount_;
  std::uint64_t ends[1024];
  std::uint64_t next = 0;  // where the next record starts
  while (!scan.finished && !scan.broken) {
    const std::size_t found = kernel(scan, ends, std::size(ends));
    next = starts_.pushEnds(next, ends, found, kShortRecord);
  }
  loadedEnd_ = next;
  if (scan.broken) {
    return false;
  }
  // Every loaded record ends in one separator line, so the separator's two
  // bytes occur in its fields only when there are more of them than records;
  // a pair at the very end, in no record, counts as in a field.
  std::bitset<256> special;
  for (int byte = 129; byte < 256; ++byte) {
    special[static_cast<std::size_t>(byte)] = ((scan.highBytes[byte / 64] >> (byte % 64)) & 1) != 0;
  }
  special[0xC2] = scan.cursor.leadCount > starts_.size();
  special[0xAD] = scan.cursor.hyphenCount > starts_.size();
  loadedSpecialBytes_ = special;
  return true;
}

void RecordTable::loadAnyLineEnds(std::string_view content) {
  std::size_t begin = added_.size();
  std::uint32_t fields = 0;
  bool hasText = false;  // whether the open record holds a non-empty line
  const auto endRecord = [&] {
    for (; fields < columnCount_; ++fields) {
      added_.append(kLineEnd);
    }
    added_.append(kSeparatorLine);
    addedStarts_.push_back(added_.size());
    appendAdded(static_cast<std::uint32_t>(addedStarts_.size() - 2));
    begin = added_.size();
    fields = 0;
    hasText = false;
  };
  LineReader lines(content);
  for (std::string_view line; lines.next(line);) {
    if (line == kRecordSeparator) {
      endRecord();
    } else {
      added_.append(line).append(kLineEnd);
      ++fields;
      hasText = hasText || !line.empty();
    }
  }
  if (hasText) {
    endRecord();
  } else {
    added_.resize(begin);  // empty lines after the last separator make no record
  }
}

}  // namespace kestrel
