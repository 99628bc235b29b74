#include "store/record_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "store/byte_scan.h"

namespace kestrel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kSeparatorLine = "\xC2\xAD\r\n";

// Whether the byte at position at belongs to a line that is just the
// separator, in bytes whose lines all end in CR LF or all in LF.
bool inSeparatorLine(std::string_view bytes, std::size_t at) {
  const std::size_t start = bytes[at] == kRecordSeparator[1] && at > 0 ? at - 1 : at;
  return bytes.substr(start, 2) == kRecordSeparator && start + 2 < bytes.size() &&
         (bytes[start + 2] == '\r' || bytes[start + 2] == '\n') &&
         (start == 0 || bytes[start - 1] == '\n');
}

}  // namespace

RecordTable::RecordTable(const std::vector<Record>& records) {
  for (const Record& record : records) {
    appendAdded(addRecord(record));
  }
}

RecordTable::Place RecordTable::placeOf(std::uint32_t record) const {
  std::size_t run = lastRun_;
  const auto holds = [&](std::size_t r) {
    return r < runs_.size() && record >= runStarts_[r] && record - runStarts_[r] < runs_[r].count;
  };
  if (!holds(run)) {
    // Walks in table order mostly go on in the next run.
    if (holds(run + 1)) {
      ++run;
    } else {
      run = static_cast<std::size_t>(
          std::upper_bound(runStarts_.begin(), runStarts_.end(), record) - runStarts_.begin() - 1);
    }
    lastRun_ = run;
  }
  return Place{runs_[run].added, runs_[run].first + (record - runStarts_[run])};
}

std::string_view RecordTable::loadedLines(std::uint32_t number) const {
  const std::uint64_t begin = starts_.start(number);
  const std::uint64_t end = number + 1 < starts_.size() ? starts_.start(number + 1) : loadedEnd_;
  const std::size_t separator = loadedLineEnds_ == LineEnds::kLf ? 3 : kSeparatorLine.size();
  return std::string_view(loadedBytes_.data() + begin, end - begin - separator);
}

std::string_view RecordTable::addedLines(std::uint32_t number) const {
  const std::uint64_t begin = addedStarts_[number];
  return std::string_view(added_.data() + begin,
                          addedStarts_[number + 1] - begin - kSeparatorLine.size());
}

std::uint32_t RecordTable::addRecord(const Record& fields) {
  for (const std::string& field : fields) {
    added_.append(field).append(kLineEnd);
  }
  added_.append(kSeparatorLine);
  addedStarts_.push_back(added_.size());
  return static_cast<std::uint32_t>(addedStarts_.size() - 2);
}

void RecordTable::appendAdded(std::uint32_t number) {
  if (!runs_.empty() && runs_.back().added && runs_.back().first + runs_.back().count == number) {
    ++runs_.back().count;
  } else {
    runStarts_.push_back(size_);
    runs_.push_back(Run{number, 1, true});
  }
  ++size_;
}

void RecordTable::splice(std::uint32_t record, std::optional<std::uint32_t> replacement) {
  placeOf(record);
  const std::size_t run = lastRun_;
  const Run old = runs_[run];
  const std::uint32_t offset = record - runStarts_[run];
  std::vector<Run> pieces;
  if (offset > 0) {
    pieces.push_back(Run{old.first, offset, old.added});
  }
  if (replacement) {
    pieces.push_back(Run{*replacement, 1, true});
  }
  if (offset + 1 < old.count) {
    pieces.push_back(Run{old.first + offset + 1, old.count - offset - 1, old.added});
  }
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(run));
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(run), pieces.begin(), pieces.end());
  size_ -= replacement ? 0 : 1;
  runStarts_.clear();
  std::uint32_t start = 0;
  for (const Run& each : runs_) {
    runStarts_.push_back(start);
    start += each.count;
  }
  lastRun_ = 0;
}

std::string_view RecordTable::fieldLines(std::uint32_t record) const {
  return linesOf(placeOf(record));
}

FieldReader RecordTable::fields(std::uint32_t record) const {
  const Place place = placeOf(record);
  return FieldReader(linesOf(place), place.added ? 0 : columnCount_);
}

std::uint32_t RecordTable::fieldCount(std::uint32_t record) const {
  const Place place = placeOf(record);
  const std::string_view lines = linesOf(place);
  const auto count = static_cast<std::uint32_t>(std::count(lines.begin(), lines.end(), '\n'));
  return place.added ? count : std::max(count, columnCount_);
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
  records.reserve(size_);
  for (std::uint32_t i = 0; i < size_; ++i) {
    records.push_back(toRecordAt(i));
  }
  return records;
}

const std::bitset<256>& RecordTable::loadedSpecialBytes() const {
  if (!loadedSpecialBytes_) {
    std::bitset<256> found;
    // Every loaded record ends in one separator line, so the separator's two
    // bytes occur in its fields only when there are more of them than records.
    const std::string_view inPlace = loadedBytes_.substr(0, loadedEnd_);
    const char* const data = inPlace.data();
    std::uint64_t leads = 0;
    std::uint64_t hyphens = 0;
    const auto take = [&](std::size_t at, std::uint64_t high, std::uint64_t lead,
                          std::uint64_t hyphen) {
      leads += static_cast<std::uint64_t>(markedBytes(lead));
      hyphens += static_cast<std::uint64_t>(markedBytes(hyphen));
      for (std::uint64_t other = high & ~lead & ~hyphen; other != 0; other &= other - 1) {
        found.set(static_cast<unsigned char>(data[at + std::countr_zero(other) / 8]));
      }
    };
    std::size_t at = 0;
    for (; at + 16 <= inPlace.size(); at += 16) {
      __builtin_prefetch(data + at + kPrefetchAhead);
      const Bytes16 block = loadBlock(data + at);
      const Marks high = blockMarks(block);
      if ((high.low | high.high) == 0) {
        continue;
      }
      const Marks lead = blockEqual(block, 0xC2);
      const Marks hyphen = blockEqual(block, 0xAD);
      take(at, high.low, lead.low, hyphen.low);
      take(at + 8, high.high, lead.high, hyphen.high);
    }
    for (; at < inPlace.size(); at += 8) {
      const std::uint64_t word = loadWord(data + at, inPlace.size() - at);
      take(at, word & kHighBits, bytesEqual(word, 0xC2), bytesEqual(word, 0xAD));
    }
    found[0xC2] = leads > starts_.size();
    found[0xAD] = hyphens > starts_.size();
    found[0x80] = false;
    // The bytes after the last loaded record keep the plain rule.
    const std::string_view tail = loadedBytes_.substr(loadedEnd_);
    anyHighByte(tail, [&](std::size_t at) {
      const auto byte = static_cast<unsigned char>(tail[at]);
      if (byte > 128 && !found[byte] && !inSeparatorLine(tail, at)) {
        found.set(byte);
      }
      return false;  // every byte is looked at
    });
    loadedSpecialBytes_ = found;
  }
  return *loadedSpecialBytes_;
}

std::optional<std::size_t> RecordTable::loadedOffset(std::uint32_t record) const {
  const Place place = placeOf(record);
  if (place.added) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(starts_.start(place.number));
}

void RecordTable::append(const Record& fields) {
  appendAdded(addRecord(fields));
}

void RecordTable::replaceField(std::uint32_t record, std::uint32_t index, std::string_view text) {
  Record fields = toRecordAt(record);
  fields[index] = text;
  splice(record, addRecord(fields));
}

void RecordTable::remove(std::uint32_t record) {
  splice(record, std::nullopt);
}

void RecordTable::clear() {
  *this = RecordTable();
}

}  // namespace kestrel
