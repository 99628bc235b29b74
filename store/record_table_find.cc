// The table's finding over its own bytes, for the keyword search and the
// duplicate check: they say what they look for, and the table, which knows
// where its records lie, goes through the loaded file without a look-up per
// record.
#include <algorithm>

#include "base/side_by_side.h"
#include "store/record_starts.h"
#include "store/record_table.h"

namespace kestrel {

namespace {

// Where the record that holds position at in loaded bytes ends: just after
// the first separator line from there on; the text's end when none is whole.
std::size_t afterSeparatorLine(std::string_view text, std::size_t at) {
  for (std::size_t line = text.find("\n\xC2\xAD", at); line != std::string_view::npos;
       line = text.find("\n\xC2\xAD", line + 1)) {
    const std::string_view rest = text.substr(line + 3);
    if (rest.starts_with('\n')) {
      return line + 4;
    }
    if (rest.starts_with("\r\n")) {
      return line + 5;
    }
  }
  return text.size();
}

}  // namespace

const std::bitset<256>& RecordTable::loadedSpecialBytes() const {
  static const std::bitset<256> none;
  return loadedSpecialBytes_ ? *loadedSpecialBytes_ : none;
}

std::uint32_t RecordTable::unchangedRunFrom(std::uint32_t record) const {
  const Place place = placeOf(record);
  return place.added ? 0 : runs_[place.run].count - (record - runStarts_[place.run]);
}

std::vector<std::uint32_t> RecordTable::unchangedRecordsWithHit(std::uint32_t first,
                                                                std::uint32_t end,
                                                                const Finder& find,
                                                                std::size_t mostParts) const {
  std::vector<std::uint32_t> records;
  if (first >= end) {
    return records;
  }
  // The run's records are numbered in the loaded file as in the table.
  const std::uint32_t number = placeOf(first).number;
  const auto offset = [&](std::uint32_t record) {
    return static_cast<std::size_t>(starts_->start(number + (record - first)));
  };
  const std::size_t last = offset(end - 1) + fieldLines(end - 1).size();
  const std::size_t parts =
      std::min<std::size_t>({partsWorthFor(last - offset(first)), mostParts, end - first});
  // Where each part's records start, and where the last one's fields end.
  std::vector<std::size_t> bounds;
  for (std::size_t part = 0; part < parts; ++part) {
    bounds.push_back(offset(first + static_cast<std::uint32_t>((end - first) * part / parts)));
  }
  bounds.push_back(last);
  // The first hit in each record that holds one: after a hit, a part goes on
  // after the record's separator line, where no hit can lie.
  std::vector<std::vector<std::size_t>> hits(parts);
  sideBySide(parts, [&](std::size_t part) {
    const std::string_view text = loadedBytes_.substr(0, bounds[part + 1]);
    for (std::size_t at = bounds[part]; at < text.size();) {
      const std::size_t hit = find(text, at);
      if (hit >= text.size()) {
        break;
      }
      hits[part].push_back(hit);
      at = afterSeparatorLine(text, hit);
    }
  });
  // Each hit's record, the last that starts at or before it; the hits come
  // in order, so each search starts at the record before.
  std::uint32_t low = first;
  for (const std::vector<std::size_t>& each : hits) {
    for (const std::size_t hit : each) {
      for (std::uint32_t high = end; high - low > 1;) {
        const std::uint32_t middle = low + (high - low) / 2;
        (offset(middle) <= hit ? low : high) = middle;
      }
      if (hit < offset(low) + fieldLines(low).size()) {
        records.push_back(low);
      }
    }
  }
  return records;
}

void RecordTable::walkUnchanged(
    std::uint32_t first, std::uint32_t end,
    const std::function<void(std::uint32_t, std::string_view)>& visit) const {
  if (first >= end) {
    return;
  }
  const std::uint32_t number = placeOf(first).number;
  std::uint32_t record = first;
  starts_->walkRanges(number, number + (end - first), loadedEnd_,
                      [&](std::uint64_t begin, std::uint64_t stop, bool) {
                        visit(record++, loadedLinesIn(begin, stop));
                      });
}

std::optional<std::uint32_t> RecordTable::findAmong(
    std::uint32_t end, const std::bitset<256>& firstBytes,
    const std::function<bool(std::uint32_t, FieldReader)>& visit) const {
  for (std::size_t run = 0; run < runs_.size() && runStarts_[run] < end; ++run) {
    const Run& each = runs_[run];
    std::uint32_t record = runStarts_[run];
    const std::uint32_t last = std::min(end, record + each.count);
    if (each.added) {
      for (; record < last; ++record) {
        if (visit(record, fields(record))) {
          return record;
        }
      }
      continue;
    }
    // A loaded record ends in its separator line, so its first byte is there.
    std::optional<std::uint32_t> found;
    starts_->walkRanges(
        each.first, each.first + (last - record), loadedEnd_,
        [&](std::uint64_t begin, std::uint64_t stop, bool) {
          if (!found && firstBytes[static_cast<unsigned char>(loadedBytes_[begin])] &&
              visit(record, FieldReader(loadedLinesIn(begin, stop), columnCount_))) {
            found = record;
          }
          ++record;
        });
    if (found) {
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace kestrel
