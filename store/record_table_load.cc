// Loading the record table from a record file's content: in place where every
// line ends alike, line by line into the second arena where not.
#include <algorithm>
#include <cstring>

#include "base/lines.h"
#include "store/record_table.h"
#include "store/side_by_side.h"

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

// Where the parts of content start: the first at its start, each other just
// after the first separator line from its share of the bytes on. A part
// therefore starts a record, after a line feed, as a file does.
std::vector<std::size_t> partStarts(std::string_view content, LineEnds lineEnds,
                                    std::size_t parts) {
  const std::string_view separatorLine =
      lineEnds == LineEnds::kCrLf ? "\n\xC2\xAD\r\n" : "\n\xC2\xAD\n";
  std::vector<std::size_t> starts{0};
  for (std::size_t part = 1; part < parts; ++part) {
    const std::size_t found =
        content.find(separatorLine, std::max(content.size() / parts * part, starts.back()));
    if (found == std::string_view::npos || found + separatorLine.size() == content.size()) {
      break;
    }
    starts.push_back(found + separatorLine.size());
  }
  return starts;
}

// One part of a file and its pass.
struct Part {
  std::size_t offset = 0;  // where it starts in the file
  LineScan scan;
  RecordStarts starts;     // counted from the part's start
  std::uint64_t next = 0;  // where the record after its last one starts
};

void scanPart(Part& part, LineKernel kernel) {
  std::uint64_t ends[1024];
  while (!part.scan.finished && !part.scan.broken) {
    const std::size_t found = kernel(part.scan, ends, std::size(ends));
    part.next = part.starts.pushEnds(part.next, ends, found, kShortRecord);
  }
}

}  // namespace

RecordTable RecordTable::fromFile(std::string content, std::uint32_t columnCount, LineKernel kernel,
                                  std::size_t parts) {
  return fromFile(std::make_unique<FileContentInMemory>(std::move(content)), columnCount, kernel,
                  parts);
}

RecordTable RecordTable::fromFile(std::unique_ptr<FileContent> file, std::uint32_t columnCount,
                                  LineKernel kernel, std::size_t parts) {
  RecordTable table;
  table.columnCount_ = columnCount;
  const std::string_view content = file->bytes();
  if (!table.loadInPlace(content, firstLineEnd(content), kernel ? kernel : fastestKernel(),
                         parts > 0 ? parts : partsWorthFor(content.size()))) {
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

bool RecordTable::loadInPlace(std::string_view content, LineEnds lineEnds, LineKernel kernel,
                              std::size_t parts) {
  loadedLineEnds_ = lineEnds;
  const std::vector<std::size_t> starts = partStarts(content, lineEnds, parts);
  std::vector<Part> scanned(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    Part& part = scanned[i];
    part.offset = starts[i];
    part.scan.data = content.data() + starts[i];
    part.scan.size = (i + 1 < starts.size() ? starts[i + 1] : content.size()) - starts[i];
    part.scan.lineEnds = lineEnds;
    part.scan.columnCount = columnCount_;
  }
  sideBySide(scanned.size(), [&](std::size_t part) { scanPart(scanned[part], kernel); });
  // The parts joined: a part that is not the last ends just after a separator line.
  std::bitset<256> special;
  std::uint64_t leadCount = 0;
  std::uint64_t hyphenCount = 0;
  for (Part& part : scanned) {
    if (part.scan.broken) {
      return false;
    }
    starts_.append(std::move(part.starts), part.offset);
    loadedEnd_ = part.offset + part.next;
    for (int byte = 129; byte < 256; ++byte) {
      special[static_cast<std::size_t>(byte)] =
          special[static_cast<std::size_t>(byte)] ||
          ((part.scan.highBytes[byte / 64] >> (byte % 64)) & 1) != 0;
    }
    leadCount += part.scan.cursor.leadCount;
    hyphenCount += part.scan.cursor.hyphenCount;
  }
  // Every loaded record ends in one separator line, so the separator's two
  // bytes occur in its fields only when there are more of them than records;
  // a pair at the very end, in no record, counts as in a field.
  special[0xC2] = leadCount > starts_.size();
  special[0xAD] = hyphenCount > starts_.size();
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
