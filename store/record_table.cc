#include "store/record_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "store/byte_scan.h"
#include "store/record_file.h"

namespace kestrel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kSeparatorLine = "\xC2\xAD\r\n";

// Whether the byte at position at belongs to a line that is just the separator.
bool inSeparatorLine(std::string_view bytes, std::size_t at) {
  const std::size_t start = bytes[at] == kRecordSeparator[1] && at > 0 ? at - 1 : at;
  return bytes.substr(start, 2) == kRecordSeparator && start + 2 < bytes.size() &&
         bytes[start + 2] == '\r' && (start == 0 || bytes[start - 1] == '\n');
}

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

// The state of the one pass over a loaded file: where the open record began
// and how many line feeds came before it.
struct RecordTable::Scan {
  RecordTable& table;
  std::string_view content;
  std::uint32_t columnCount;
  std::uint64_t carriedReturn = 0;  // a CR that ended the previous word
  std::uint64_t newlines = 0;       // the line feeds before the current word
  std::uint64_t recordStart = 0;
  std::uint64_t newlinesAtStart = 0;

  // Takes the marks of the CR, LF and AD bytes of the eight bytes at at;
  // false when a line ends otherwise than in CR LF.
  [[gnu::always_inline]] bool word(std::size_t at, std::uint64_t returns, std::uint64_t feeds,
                                   std::uint64_t marks) {
    // Every line feed must follow a CR, and every CR be followed by a line feed.
    if (((returns << 8) | carriedReturn) != feeds) {
      return false;
    }
    carriedReturn = returns >> 56;
    if (marks != 0) {
      separators(at, feeds, marks);
    }
    newlines += static_cast<std::uint64_t>(markedBytes(feeds));
    return true;
  }

  // Ends a record at each AD byte of the word that is part of a separator line.
  [[gnu::noinline]] void separators(std::size_t at, std::uint64_t feeds, std::uint64_t marks) {
    for (; marks != 0; marks &= marks - 1) {
      const int bit = std::countr_zero(marks);
      const std::size_t p = at + static_cast<std::size_t>(bit / 8);
      // A separator line: C2 AD at the start of a line, then CR LF.
      if (p == 0 || p + 2 >= content.size() || content[p - 1] != '\xC2' || content[p + 1] != '\r' ||
          (p >= 2 && content[p - 2] != '\n')) {
        continue;
      }
      const std::uint64_t before =
          newlines +
          static_cast<std::uint64_t>(markedBytes(feeds & ((std::uint64_t{1} << bit) - 1)));
      record(Range{recordStart, p - 1}, before - newlinesAtStart);
      recordStart = p + 3;
      newlinesAtStart = before + 1;
    }
  }

  // Takes a record found in place; one too short for the columns is copied
  // out with its padding.
  void record(Range range, std::uint64_t fieldCount) {
    if (fieldCount >= columnCount) {
      table.ranges_.push_back(range);
      return;
    }
    Record padded;
    FieldReader fields(content.substr(range.begin, range.end - range.begin));
    for (std::string_view field; fields.next(field);) {
      padded.emplace_back(field);
    }
    padded.resize(columnCount);
    table.ranges_.push_back(table.addRecord(padded));
  }
};

RecordTable RecordTable::fromFile(std::unique_ptr<FileContent> file, std::uint32_t columnCount) {
  // One pass over the file, sixteen bytes at a time. As long as every line
  // ends in CR LF, records stay where they are in the loaded bytes and only
  // the separator lines need finding. Any other line end sends the whole
  // file through the line-by-line reader instead.
  RecordTable table;
  const std::string_view content = file->bytes();
  table.ranges_.reserve(content.size() / 64 + 1);
  Scan scan{table, content, columnCount};
  const char* const data = content.data();
  bool crlfOnly = true;
  std::size_t at = 0;
  for (; crlfOnly && at + 16 <= content.size(); at += 16) {
    const Bytes16 block = loadBlock(data + at);
    const Marks returns = blockEqual(block, '\r');
    const Marks feeds = blockEqual(block, '\n');
    const Marks marks = blockEqual(block, 0xAD);
    crlfOnly = scan.word(at, returns.low, feeds.low, marks.low) &&
               scan.word(at + 8, returns.high, feeds.high, marks.high);
  }
  for (; crlfOnly && at < content.size(); at += 8) {
    const std::uint64_t word = loadWord(data + at, content.size() - at);
    crlfOnly =
        scan.word(at, bytesEqual(word, '\r'), bytesEqual(word, '\n'), bytesEqual(word, 0xAD));
  }
  if (!crlfOnly || scan.carriedReturn != 0) {
    table.ranges_.clear();
    table.added_.clear();
    table.loadAnyLineEnds(content, columnCount);
    return table;
  }
  // What follows the last separator line, if anything, keeps the plain rules.
  table.loadAnyLineEnds(content.substr(scan.recordStart), columnCount);
  table.loaded_ = std::move(file);
  table.loadedBytes_ = content;
  return table;
}

void RecordTable::loadAnyLineEnds(std::string_view content, std::uint32_t columnCount) {
  for (const Record& record : parseRecords(content, columnCount)) {
    ranges_.push_back(addRecord(record));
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

const std::bitset<256>& RecordTable::loadedSpecialBytes() const {
  if (!loadedSpecialBytes_) {
    std::bitset<256> found;
    const std::string_view bytes = loadedBytes_;
    anyHighByte(bytes, [&](std::size_t at) {
      const auto byte = static_cast<unsigned char>(bytes[at]);
      if (byte > 128 && !found[byte] && !inSeparatorLine(bytes, at)) {
        found.set(byte);
      }
      return false;  // every byte is looked at
    });
    loadedSpecialBytes_ = found;
  }
  return *loadedSpecialBytes_;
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
  loadedSpecialBytes_.reset();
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
