#include "store/record_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "console/lines.h"
#include "store/byte_scan.h"

namespace kestrel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kSeparatorLine = "\xC2\xAD\r\n";

}  // namespace

bool FieldReader::next(std::string_view& field) {
  if (rest_.empty()) {
    return false;
  }
  const auto* newline = static_cast<const char*>(std::memchr(rest_.data(), '\n', rest_.size()));
  const std::size_t end = static_cast<std::size_t>(newline - rest_.data());
  field = rest_.substr(0, end - 1);  // without the CR before the LF
  rest_.remove_prefix(end + 1);
  return true;
}

RecordTable::RecordTable(const std::vector<Record>& records) {
  ranges_.reserve(records.size());
  for (const Record& record : records) {
    ranges_.push_back(addRecord(record));
  }
}

RecordTable RecordTable::fromFile(std::string content, std::uint32_t columnCount) {
  return fromFile(std::make_unique<FileContentInMemory>(std::move(content)), columnCount);
}

RecordTable RecordTable::fromFile(std::unique_ptr<FileContent> file, std::uint32_t columnCount) {
  // One pass over the file in 8-byte words. As long as every line ends in
  // CR LF, records stay where they are in the loaded bytes and only the
  // separator lines need finding; a record too short for the columns is
  // copied out with its padding. Any other line end sends the whole file
  // through the line-by-line reader instead.
  RecordTable table;
  const std::string_view content = file->bytes();
  table.ranges_.reserve(content.size() / 64 + 1);
  const char* const data = content.data();
  const std::size_t size = content.size();
  std::uint64_t carriedReturn = 0;  // a CR that ended the previous word
  std::uint64_t newlines = 0;       // the line feeds before the current word
  std::uint64_t recordStart = 0;
  std::uint64_t newlinesAtStart = 0;
  bool crlfOnly = true;
  for (std::size_t at = 0; at < size; at += 8) {
    const std::uint64_t word = loadWord(data + at, size - at);
    const std::uint64_t returns = bytesEqual(word, '\r');
    const std::uint64_t feeds = bytesEqual(word, '\n');
    // Every line feed must follow a CR, and every CR be followed by a line feed.
    if (((returns << 8) | carriedReturn) != feeds) {
      crlfOnly = false;
      break;
    }
    carriedReturn = returns >> 56;
    for (std::uint64_t marks = bytesEqual(word, 0xAD); marks != 0; marks &= marks - 1) {
      const int bit = std::countr_zero(marks);
      const std::size_t p = at + static_cast<std::size_t>(bit / 8);
      // A separator line: C2 AD at the start of a line, then CR LF.
      if (p == 0 || p + 2 >= size || data[p - 1] != '\xC2' || data[p + 1] != '\r' ||
          (p >= 2 && data[p - 2] != '\n')) {
        continue;
      }
      const std::uint64_t before =
          newlines +
          static_cast<std::uint64_t>(std::popcount(feeds & ((std::uint64_t{1} << bit) - 1)));
      const Range range{recordStart, p - 1};
      if (before - newlinesAtStart >= columnCount) {
        table.ranges_.push_back(range);
      } else {
        Record padded;
        FieldReader fields(std::string_view(data + range.begin, range.end - range.begin));
        for (std::string_view field; fields.next(field);) {
          padded.emplace_back(field);
        }
        padded.resize(columnCount);
        table.ranges_.push_back(table.addRecord(padded));
      }
      recordStart = p + 3;
      newlinesAtStart = before + 1;
    }
    newlines += static_cast<std::uint64_t>(markedBytes(feeds));
  }
  if (!crlfOnly || carriedReturn != 0) {
    table.ranges_.clear();
    table.added_.clear();
    table.loadAnyLineEnds(content, columnCount);
    return table;
  }
  // What follows the last separator line, if anything, keeps the plain rules.
  table.loadAnyLineEnds(content.substr(recordStart), columnCount);
  table.loaded_ = std::move(file);
  table.loadedBytes_ = content;
  return table;
}

void RecordTable::loadAnyLineEnds(std::string_view content, std::uint32_t columnCount) {
  Record current;
  bool currentHasText = false;  // whether the open record holds a non-empty line
  LineReader lines(content);
  std::string_view line;
  while (lines.next(line)) {
    if (line == kRecordSeparator) {
      current.resize(std::max<std::size_t>(current.size(), columnCount));
      ranges_.push_back(addRecord(current));
      current.clear();
      currentHasText = false;
    } else {
      current.emplace_back(line);
      currentHasText = currentHasText || !line.empty();
    }
  }
  if (currentHasText) {
    current.resize(std::max<std::size_t>(current.size(), columnCount));
    ranges_.push_back(addRecord(current));
  }
}

RecordTable::Range RecordTable::addRecord(const Record& fields) {
  const std::uint64_t begin = added_.size();
  for (const std::string& field : fields) {
    added_.append(field).append(kLineEnd);
  }
  const std::uint64_t end = added_.size();
  added_.append(kSeparatorLine);
  return Range{begin | kAdded, end};
}

std::string_view RecordTable::bytesOf(Range range, std::size_t extra) const {
  const std::string_view arena = (range.begin & kAdded) != 0 ? added_ : loadedBytes_;
  const std::uint64_t begin = range.begin & ~kAdded;
  return std::string_view(arena.data() + begin, range.end - begin + extra);
}

std::string_view RecordTable::fieldLines(std::uint32_t record) const {
  return bytesOf(ranges_[record], 0);
}

std::uint32_t RecordTable::fieldCount(std::uint32_t record) const {
  const std::string_view lines = fieldLines(record);
  return static_cast<std::uint32_t>(std::count(lines.begin(), lines.end(), '\n'));
}

std::string_view RecordTable::field(std::uint32_t record, std::uint32_t index) const {
  FieldReader fields = this->fields(record);
  std::string_view field;
  for (std::uint32_t i = 0; i <= index; ++i) {
    fields.next(field);
  }
  return field;
}

Record RecordTable::toRecordAt(std::uint32_t record) const {
  Record copy;
  FieldReader fields = this->fields(record);
  for (std::string_view field; fields.next(field);) {
    copy.emplace_back(field);
  }
  return copy;
}

std::vector<Record> RecordTable::toRecords() const {
  std::vector<Record> records;
  records.reserve(ranges_.size());
  for (std::uint32_t i = 0; i < size(); ++i) {
    records.push_back(toRecordAt(i));
  }
  return records;
}

std::optional<std::size_t> RecordTable::loadedOffset(std::uint32_t record) const {
  const Range range = ranges_[record];
  if ((range.begin & kAdded) != 0) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(range.begin);
}

void RecordTable::append(const Record& fields) {
  ranges_.push_back(addRecord(fields));
}

void RecordTable::replaceField(std::uint32_t record, std::uint32_t index, std::string_view text) {
  Record fields = toRecordAt(record);
  fields[index] = text;
  ranges_[record] = addRecord(fields);
}

void RecordTable::remove(std::uint32_t record) {
  ranges_.erase(ranges_.begin() + record);
}

void RecordTable::clear() {
  ranges_.clear();
  ranges_.shrink_to_fit();
  loaded_.reset();
  loadedBytes_ = {};
  added_ = std::string();
}

std::vector<std::string_view> RecordTable::fileContent() const {
  std::vector<std::string_view> pieces;
  for (const Range& range : ranges_) {
    const std::string_view bytes = bytesOf(range, kSeparatorLine.size());
    if (!pieces.empty() && pieces.back().data() + pieces.back().size() == bytes.data()) {
      pieces.back() = std::string_view(pieces.back().data(), pieces.back().size() + bytes.size());
    } else {
      pieces.push_back(bytes);
    }
  }
  return pieces;
}

std::string RecordTable::fileText() const {
  std::string text;
  for (const std::string_view piece : fileContent()) {
    text.append(piece);
  }
  return text;
}

}  // namespace kestrel
