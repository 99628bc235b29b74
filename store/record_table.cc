/*
 * Builds, reads and edits the record table: each table index maps, through runs_ and runStarts_,
 * to a loaded record found through starts_ or to a record of the added_ arena bounded by
 * addedStarts_. Every read goes through placeOf to find that place, then linesOf to get the bytes.
 * Edits never touch the loaded bytes: they write a new record into added_ and splice the runs,
 * after which runStarts_ is rebuilt whole.
 */
#include "store/record_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "store/byte_scan.h"
#include "store/record_starts.h"
#include "store/table_layout.h"

namespace kestrel {

RecordTable::RecordTable() : starts_(std::make_unique<RecordStarts>()) {}
RecordTable::~RecordTable() = default;
RecordTable::RecordTable(RecordTable&& other) noexcept = default;
RecordTable& RecordTable::operator=(RecordTable&& other) noexcept = default;

// Records numbered one after another in the arena extend one run, so n records given here form a
// single added run.
RecordTable::RecordTable(const std::vector<Record>& records) : RecordTable() {
  for (const Record& record : records) {
    appendAdded(addRecord(record));
  }
}

// Tries the hinted run, then the next, then a binary search; record must be below size_. Example:
// runStarts_ {0, 5, 9} and record 7 gives upper_bound at index 2, so run 1, and number
// runs_[1].first + 2.
RecordTable::Place RecordTable::placeOf(std::uint32_t record) const {
  std::size_t run = lastRun_.get();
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
    lastRun_.set(run);
  }
  return Place{runs_[run].added, runs_[run].first + (record - runStarts_[run]), run};
}

std::string_view RecordTable::loadedLines(std::uint32_t number) const {
  const std::uint64_t begin = starts_->start(number);
  // The last loaded record has no next start, so it ends at loadedEnd_.
  const std::uint64_t end = number + 1 < starts_->size() ? starts_->start(number + 1) : loadedEnd_;
  return loadedLinesIn(begin, end);
}

std::string_view RecordTable::addedLines(std::uint32_t number) const {
  const std::uint64_t begin = addedStarts_[number];
  // The next entry lies past the separator line, so subtracting its size leaves only the field
  // lines.
  return std::string_view(added_.data() + begin,
                          addedStarts_[number + 1] - begin - kSeparatorLine.size());
}

std::uint32_t RecordTable::addRecord(const Record& fields) {
  for (const std::string& field : fields) {
    added_.append(field).append(kLineEnd);
  }
  added_.append(kSeparatorLine);
  addedStarts_.push_back(added_.size());
  // addedStarts_ begins as {0}, so after the first record it holds two entries and the number is
  // 0.
  return static_cast<std::uint32_t>(addedStarts_.size() - 2);
}

void RecordTable::appendAdded(std::uint32_t number) {
  // Only an added run whose next number is this one grows; otherwise a new run starts at table
  // index size_.
  if (!runs_.empty() && runs_.back().added && runs_.back().first + runs_.back().count == number) {
    ++runs_.back().count;
  } else {
    runStarts_.push_back(size_);
    runs_.push_back(Run{number, 1, true});
  }
  ++size_;
}

void RecordTable::splice(std::uint32_t record, std::optional<std::uint32_t> replacement) {
  const std::size_t run = placeOf(record).run;
  const Run old = runs_[run];
  const std::uint32_t offset = record - runStarts_[run];
  // Up to three pieces: before the record, the replacement, after it. Example: a loaded run {10,
  // 5} with offset 2 and replacement 7 becomes {10, 2}, {7, 1, added}, {13, 2}.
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
  // A replacement keeps the count; only a removal shrinks it.
  size_ -= replacement ? 0 : 1;
  runStarts_.clear();
  std::uint32_t start = 0;
  for (const Run& each : runs_) {
    runStarts_.push_back(start);
    start += each.count;
  }
  // Run indices have shifted, so the hint restarts; placeOf checks it before use.
  lastRun_.set(0);
}

std::string_view RecordTable::fieldLines(std::uint32_t record) const {
  return linesOf(placeOf(record));
}

FieldReader RecordTable::fields(std::uint32_t record) const {
  const Place place = placeOf(record);
  // Only loaded records are padded with empty fields, up to columnCount_.
  return FieldReader(linesOf(place), place.added ? 0 : columnCount_);
}

std::uint32_t RecordTable::fieldCount(std::uint32_t record) const {
  const Place place = placeOf(record);
  const std::string_view lines = linesOf(place);
  // Each stored field ends in a line end, so counting LF counts fields.
  const auto count = static_cast<std::uint32_t>(std::count(lines.begin(), lines.end(), '\n'));
  return place.added ? count : std::max(count, columnCount_);
}

std::string_view RecordTable::field(std::uint32_t record, std::uint32_t index) const {
  FieldReader fields = this->fields(record);
  std::string_view field;
  // Reads index + 1 fields so that the last one read is the one asked for.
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

std::optional<std::size_t> RecordTable::loadedOffset(std::uint32_t record) const {
  const Place place = placeOf(record);
  if (place.added) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(starts_->start(place.number));
}

void RecordTable::append(const Record& fields) {
  appendAdded(addRecord(fields));
}

void RecordTable::replaceField(std::uint32_t record, std::uint32_t index, std::string_view text) {
  Record fields = toRecordAt(record);
  // toRecordAt includes the padding, so any index below fieldCount is present here.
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
