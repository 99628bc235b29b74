// The table's finding over its own bytes, for the keyword search and the
// duplicate check: they say what they look for, and the table, which knows
// where its records lie, goes through the loaded file without a look-up per
// record.
#include <algorithm>

#include "base/side_by_side.h"
#include "store/byte_scan.h"
#include "store/record_starts.h"
#include "store/record_table.h"

namespace kestrel {

const std::bitset<256>& RecordTable::loadedSpecialBytes() const {
  static const std::bitset<256> none;
  return loadedSpecialBytes_ ? *loadedSpecialBytes_ : none;
}

namespace {

// The bytes of a block at data that are above 127 and not one of a separator
// line's two bytes, marked by their high bit; data - 2 to data + 17 must be
// readable. A separator line is one in each record: passing over it here
// keeps a scan of a large file from stopping in every record.
inline Bytes16 highBytesBesideSeparators(const char* data) {
  const Bytes16 block = loadBlock(data);
  const Bytes16 before = loadBlock(data - 1);
  const Bytes16 twoBefore = loadBlock(data - 2);
  const Bytes16 after = loadBlock(data + 1);
  const Bytes16 twoAfter = loadBlock(data + 2);
  const auto lineEnd = [](Bytes16 bytes) {
    return (Bytes16)((bytes == splat('\r')) | (bytes == splat('\n')));
  };
  const Bytes16 leads = (Bytes16)((block == splat(kSeparatorLead)) & (before == splat('\n')) &
                                  (after == splat(kSeparatorTrail)) & lineEnd(twoAfter));
  const Bytes16 tails =
      (Bytes16)((block == splat(kSeparatorTrail)) & (before == splat(kSeparatorLead)) &
                (twoBefore == splat('\n')) & lineEnd(after));
  return block & ~(leads | tails);
}

// Whether the only lead bytes of UTF-8 among the bytes are those of the
// characters of two bytes, C2 to DF: none is C0, C1 or from E0 up.
bool onlyTwoByteLeads(const std::bitset<256>& bytes) {
  bool other = bytes[0xC0] || bytes[0xC1];
  for (std::size_t byte = 0xE0; byte < 256; ++byte) {
    other = other || bytes[byte];
  }
  return !other;
}

// The bytes of the block at data that are 80 to BF where the byte before is
// below C0, or not where it is from C0 up, marked by their high bit; data - 1
// must be readable.
inline Bytes16 unpairedUtf8(const char* data) {
  return bytesWithin(loadBlock(data), 0x80, 0xBF) ^ bytesWithin(loadBlock(data - 1), 0xC0, 0xFF);
}

// Whether each of the 65 bytes from data on is 80 to BF just where the byte
// before it is from C0 up; data - 1 to data + 64 must be readable. Where no
// lead byte but C2 to DF occurs, each byte above 127 of the 64 from data on
// then lies in a whole character of UTF-8, of two bytes.
inline bool pairedUtf8(const char* data) {
  Bytes16 unpaired = unpairedUtf8(data + 49);  // up to the byte after the 64
  for (int block = 0; block < 4; ++block) {
    unpaired |= unpairedUtf8(data + 16 * block);
  }
  const Marks marks = blockMarks(unpaired);
  return (marks.low | marks.high) == 0;
}

}  // namespace

bool RecordTable::anyLoadedLineWithHighByte(const std::function<bool(std::string_view)>& test,
                                            bool wellFormedUtf8Passes) const {
  const std::string_view bytes = loadedBytes_;
  // Parts side by side, each from a line's start to the next part's.
  const std::size_t parts = partsWorthFor(bytes.size());
  std::vector<std::size_t> bounds = {0};
  for (std::size_t part = 1; part < parts; ++part) {
    const std::size_t lineFeed = bytes.find('\n', bytes.size() * part / parts);
    bounds.push_back(std::max(bounds.back(), std::min(bytes.size(), lineFeed + 1)));
  }
  bounds.push_back(bytes.size());
  std::vector<char> found(parts, 0);
  const bool pairs =
      wellFormedUtf8Passes && loadedSpecialBytes_ && onlyTwoByteLeads(*loadedSpecialBytes_);
  sideBySide(parts, [&](std::size_t part) {
    std::size_t asked = bounds[part];  // the lines before it have been asked about
    // Asks about the line of the byte at at, unless asked already or a separator line.
    const auto askLineAt = [&](std::size_t at) {
      if (at < asked) {
        return false;
      }
      const std::size_t before = bytes.substr(0, at).rfind('\n');
      const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
      const std::size_t lineFeed = bytes.find('\n', at);
      asked = lineFeed == std::string_view::npos ? bytes.size() : lineFeed + 1;
      std::string_view line = bytes.substr(start, asked - start);
      line = line.substr(0, line.find_last_not_of("\r\n") + 1);
      return line != kRecordSeparator && test(bytes.substr(start, asked - start));
    };
    const std::size_t end = bounds[part + 1];
    std::size_t at = std::max<std::size_t>(bounds[part], 2);
    const auto scalar = [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        if (static_cast<unsigned char>(bytes[k]) >= 0x80 && askLineAt(k)) {
          return true;
        }
      }
      return false;
    };
    if (scalar(bounds[part], std::min(at, end))) {
      found[part] = 1;
      return;
    }
    for (; at + 18 <= bytes.size() && at + 16 <= end; at += 16) {
      __builtin_prefetch(bytes.data() + at + kPrefetchAhead);
      // Where the test passes whole characters of UTF-8 and the file's are
      // all of two bytes, four blocks whose bytes above 127 pair up need no look.
      if (pairs && at + 65 <= bytes.size() && at + 64 <= end && pairedUtf8(bytes.data() + at)) {
        at += 48;
        continue;
      }
      if (const Marks high = blockMarks(loadBlock(bytes.data() + at));
          (high.low | high.high) == 0) {
        continue;
      }
      const Marks marks = blockMarks(highBytesBesideSeparators(bytes.data() + at));
      if ((marks.low | marks.high) != 0 &&
          (visitMarked(at, marks.low, askLineAt) || visitMarked(at + 8, marks.high, askLineAt))) {
        found[part] = 1;
        return;
      }
    }
    found[part] = scalar(at, end) ? 1 : 0;
  });
  return std::find(found.begin(), found.end(), 1) != found.end();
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
      at = std::min(findSeparatorLine(text, hit).end, text.size());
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
