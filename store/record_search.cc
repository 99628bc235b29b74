#include "store/record_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "base/side_by_side.h"
#include "store/byte_scan.h"
#include "store/keyword_scanner.h"
#include "store/search_parts.h"
#include "store/table_layout.h"

namespace kestrel {

namespace {

// The bytes above 128 that have no learned code, looked up in one step. It
// must be refreshed after anything that may have learned a byte.
class Unlearned {
 public:
  explicit Unlearned(const CasePairs& pairs) : pairs_(pairs) { refresh(); }
  void refresh() {
    for (int byte = 0; byte < 256; ++byte) {
      flags_[byte] =
          byte > 128 && pairs_.codes.find(static_cast<unsigned char>(byte)) == pairs_.codes.end();
    }
  }
  bool operator()(char byte) const { return flags_[static_cast<unsigned char>(byte)]; }
  // Whether the text holds a byte that has no learned code.
  bool in(std::string_view text) const {
    return anyHighByte(text, [&](std::size_t at) { return (*this)(text[at]); });
  }

 private:
  const CasePairs& pairs_;
  std::array<bool, 256> flags_;
};

bool hasSpecialByte(std::string_view text) {
  return anyHighByte(text, [&](std::size_t at) { return isSpecialByte(text[at]); });
}

// Whether any field of the records before end may hold a byte not learned
// yet. The loaded bytes count whole, records removed since included, so the
// answer can be yes for a byte no record holds any more; never the other way round.
bool tableMayHoldUnlearnedByte(const RecordTable& table, std::uint32_t end,
                               const Unlearned& unlearned) {
  const std::bitset<256>& loaded = TableLayout(table).loadedSpecialBytes();
  for (int byte = 129; byte < 256; ++byte) {
    if (loaded[static_cast<std::size_t>(byte)] && unlearned(static_cast<char>(byte))) {
      return true;
    }
  }
  // Runs of unchanged records are passed over whole.
  for (std::uint32_t i = 0; i < end;) {
    if (const std::uint32_t run = TableLayout(table).loadedRunFrom(i); run > 0) {
      i += run;
    } else if (unlearned.in(table.fieldLines(i++))) {
      return true;
    }
  }
  return false;
}

bool hasDigitByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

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

// One keyword search: the keyword, its scanner, and the bytes not learned yet.
struct KeywordSearch {
  KeywordSearch(std::string_view keyword, const CasePairs& pairs, std::size_t mostParts)
      : keyword(keyword),
        mostParts(mostParts),
        hasDigit(hasDigitByte(keyword)),
        scanner(keyword),
        pairs(pairs),
        unlearned(pairs) {}

  // Whether the field's search form holds the keyword. Only a field whose
  // folding changes the answer or asks the user is folded: a keyword without
  // digits cannot match in the digits a special byte folds to.
  bool fieldHolds(std::string_view field) {
    if (unlearned.in(field)) {
      const bool holds = searchForm(field, pairs).find(keyword) != std::string::npos;
      unlearned.refresh();
      return holds;
    }
    if (hasDigit && hasSpecialByte(field)) {
      return searchForm(field, pairs).find(keyword) != std::string::npos;
    }
    return scanner.find(field) != std::string_view::npos;
  }

  // Whether a field of the record holds the keyword; the fields after the
  // first that does are not examined.
  bool recordHolds(const RecordTable& table, std::uint32_t record) {
    FieldReader fields = table.fields(record);
    for (std::string_view field; fields.next(field);) {
      if (fieldHolds(field)) {
        return true;
      }
    }
    return false;
  }

  // The search when no field can ask the user anything: the loaded bytes are
  // scanned in one sweep, and each unchanged record takes the next hit that
  // falls into it. A keyword holds no line end, so a hit never spans two fields.
  std::vector<std::uint32_t> sweep(const RecordTable& table) {
    if (!hasDigit) {
      return sweepByHits(table);
    }
    std::vector<std::uint32_t> matches;
    const std::string_view loaded = TableLayout(table).loadedBytes();
    std::size_t hit = 0;
    bool scanned = false;  // whether hit is the first one at or after the last start
    for (std::uint32_t i = 0; i < table.size(); ++i) {
      const std::string_view lines = table.fieldLines(i);
      // An unchanged record's lines lie in the loaded bytes, a changed one's
      // in memory of their own.
      const std::optional<std::size_t> begin =
          lines.data() >= loaded.data() && lines.data() < loaded.data() + loaded.size()
              ? std::optional<std::size_t>(static_cast<std::size_t>(lines.data() - loaded.data()))
              : std::nullopt;
      if (!begin || (hasDigit && hasSpecialByte(lines))) {
        if (recordHolds(table, i)) {
          matches.push_back(i);
        }
        continue;
      }
      if (!scanned || hit < *begin) {
        hit = std::min(scanner.find(loaded, *begin), loaded.size());
        scanned = true;
      }
      if (hit < *begin + lines.size()) {
        matches.push_back(i);
      }
    }
    return matches;
  }

  // The sweep for a keyword without digits, which no special byte's folding
  // can match: in a run of unchanged records, only the records that the
  // hits fall into are looked up, by where they start.
  std::vector<std::uint32_t> sweepByHits(const RecordTable& table) {
    std::vector<std::uint32_t> matches;
    for (std::uint32_t i = 0; i < table.size();) {
      const std::uint32_t end = i + TableLayout(table).loadedRunFrom(i);
      if (end == i) {
        if (recordHolds(table, i)) {
          matches.push_back(i);
        }
        ++i;
        continue;
      }
      const auto offset = [&](std::uint32_t record) {
        return *TableLayout(table).loadedOffset(record);
      };
      for (const std::size_t hit : hitsInRun(table, i, end)) {
        // The last record of the run that starts at or before the hit.
        std::uint32_t low = i;
        for (std::uint32_t high = end; high - low > 1;) {
          const std::uint32_t middle = low + (high - low) / 2;
          (offset(middle) <= hit ? low : high) = middle;
        }
        if (hit < offset(low) + table.fieldLines(low).size()) {
          matches.push_back(low);
        }
      }
      i = end;
    }
    return matches;
  }

  // The first hit in each record of the run from first to end that holds
  // one, in order. The run's bytes are swept in parts side by side; after a
  // hit, a part goes on after the record's separator line. A hit never lies
  // in a separator line: a keyword, a search form, holds no byte above 128.
  std::vector<std::size_t> hitsInRun(const RecordTable& table, std::uint32_t first,
                                     std::uint32_t end) const {
    const std::string_view loaded = TableLayout(table).loadedBytes();
    const std::size_t begin = *TableLayout(table).loadedOffset(first);
    const std::size_t last =
        *TableLayout(table).loadedOffset(end - 1) + table.fieldLines(end - 1).size();
    const std::size_t parts =
        std::min<std::size_t>({partsWorthFor(last - begin), mostParts, end - first});
    // Where each part's records start, and where the last one's fields end.
    std::vector<std::size_t> bounds;
    for (std::size_t part = 0; part < parts; ++part) {
      bounds.push_back(*TableLayout(table).loadedOffset(
          first + static_cast<std::uint32_t>((end - first) * part / parts)));
    }
    bounds.push_back(last);
    std::vector<std::vector<std::size_t>> hits(parts);
    sideBySide(parts, [&](std::size_t part) {
      const std::string_view text = loaded.substr(0, bounds[part + 1]);
      for (std::size_t at = bounds[part]; at < text.size();) {
        const std::size_t hit = scanner.find(text, at);
        if (hit == std::string_view::npos) {
          break;
        }
        hits[part].push_back(hit);
        at = afterSeparatorLine(text, hit);
      }
    });
    std::vector<std::size_t> all;
    for (const std::vector<std::size_t>& each : hits) {
      all.insert(all.end(), each.begin(), each.end());
    }
    return all;
  }

  std::string_view keyword;
  std::size_t mostParts;
  bool hasDigit;
  KeywordScanner scanner;
  const CasePairs& pairs;
  Unlearned unlearned;
};

// The comparison forms of bytes above 128, the digits of their codes.
class CodeDigits {
 public:
  explicit CodeDigits(const CasePairs& pairs) : pairs_(pairs) {}
  const std::string& of(char c) {
    std::string& digits = digits_[static_cast<unsigned char>(c)];
    if (digits.empty()) {
      digits = std::to_string(pairs_.codes.at(static_cast<unsigned char>(c)));
    }
    return digits;
  }

 private:
  const CasePairs& pairs_;
  std::array<std::string, 256> digits_;
};

// Whether the comparison form of a field whose special bytes are all learned
// equals expected, compared byte by byte up to the first difference.
bool sameForm(std::string_view field, std::string_view expected, CodeDigits& digits) {
  std::size_t at = 0;
  for (const char c : stripWhitespace(field)) {
    if (isSpecialByte(c)) {
      const std::string& code = digits.of(c);
      if (expected.substr(at, code.size()) != code) {
        return false;
      }
      at += code.size();
    } else if (at >= expected.size() || lowerAsciiByte(c) != expected[at++]) {
      return false;
    }
  }
  return at == expected.size();
}

// Whether the record has at least one field and its fields all pass
// equal(position, field), taken in order up to the first that fails.
template <class Equal>
bool recordEqual(const RecordTable& table, std::uint32_t record, Equal& equal) {
  FieldReader fields = table.fields(record);
  bool any = false;
  std::size_t j = 0;
  for (std::string_view field; fields.next(field); ++j) {
    any = true;
    if (!equal(j, field)) {
      return false;
    }
  }
  return any;
}

// The lowest index before newIndex of a record that recordEqual finds equal.
template <class Equal>
std::optional<std::uint32_t> firstEqualRecord(const RecordTable& table, std::uint32_t newIndex,
                                              Equal equal) {
  for (std::uint32_t i = 0; i < newIndex; ++i) {
    if (recordEqual(table, i, equal)) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint32_t> findMatches(const RecordTable& table, std::string_view keyword,
                                       const CasePairs& pairs) {
  return findMatchesInParts(table, keyword, pairs, kMostParts);
}

std::vector<std::uint32_t> findMatchesInParts(const RecordTable& table, std::string_view keyword,
                                              const CasePairs& pairs, std::size_t mostParts) {
  if (keyword.empty()) {
    return findMatchesPlainly(table, keyword, pairs);
  }
  KeywordSearch search(keyword, pairs, mostParts);
  // The sweep relies on hits that never span a line end; a keyword with one
  // matches no field, and the plain walk says so.
  const bool lineEnd = keyword.find_first_of("\r\n") != std::string_view::npos;
  if (!lineEnd && !tableMayHoldUnlearnedByte(table, table.size(), search.unlearned)) {
    return search.sweep(table);
  }
  std::vector<std::uint32_t> matches;
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    if (search.recordHolds(table, i)) {
      matches.push_back(i);
    }
  }
  return matches;
}

std::vector<std::uint32_t> findMatchesPlainly(const RecordTable& table, std::string_view keyword,
                                              const CasePairs& pairs) {
  std::vector<std::uint32_t> matches;
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    FieldReader fields = table.fields(i);
    for (std::string_view field; fields.next(field);) {
      if (searchForm(field, pairs).find(keyword) != std::string::npos) {
        matches.push_back(i);
        break;
      }
    }
  }
  return matches;
}

std::optional<std::uint32_t> findDuplicate(const RecordTable& table, std::uint32_t newIndex,
                                           const CasePairs& pairs) {
  // The new record's forms are made when first needed, which is where the
  // plain rule first asks about their bytes; later they cannot change.
  const Record fresh = table.toRecordAt(newIndex);
  std::vector<std::optional<std::string>> freshForms(fresh.size());
  Unlearned unlearned(pairs);
  const auto freshForm = [&](std::size_t j) -> std::string_view {
    if (j >= fresh.size()) {
      return {};
    }
    if (!freshForms[j]) {
      freshForms[j] = normalizeField(fresh[j], pairs);
      unlearned.refresh();
    }
    return *freshForms[j];
  };
  CodeDigits digits(pairs);
  const auto equal = [&](std::size_t j, std::string_view field) {
    if (unlearned.in(field)) {
      const std::string stored = normalizeField(field, pairs);
      unlearned.refresh();
      return stored == freshForm(j);
    }
    return sameForm(field, freshForm(j), digits);
  };
  if (newIndex == 0 || table.fieldCount(0) == 0 ||
      tableMayHoldUnlearnedByte(table, newIndex, unlearned)) {
    return firstEqualRecord(table, newIndex, equal);
  }
  // No stored field holds a byte still to learn, so the rule asks about the
  // new record's bytes alone, those of its first field at the first record.
  // A loaded record whose first field starts with a plain byte other than
  // the new form's first then differs at a glance, and is passed over.
  const std::string_view form = freshForm(0);
  const std::string_view bytes = TableLayout(table).loadedBytes();
  std::optional<std::uint32_t> found;
  TableLayout(table).walk(0, newIndex,
                          [&](std::uint32_t record, std::optional<std::size_t> offset) {
                            // A loaded record ends in its separator line, so its first byte is
                            // there.
                            const char first = offset ? bytes[*offset] : ' ';
                            if (!found &&
                                (isWhitespaceByte(first) || isSpecialByte(first) ||
                                 (!form.empty() && lowerAsciiByte(first) == form.front())) &&
                                recordEqual(table, record, equal)) {
                              found = record;
                            }
                          });
  return found;
}

std::optional<std::uint32_t> findDuplicatePlainly(const RecordTable& table, std::uint32_t newIndex,
                                                  const CasePairs& pairs) {
  const Record fresh = table.toRecordAt(newIndex);
  return firstEqualRecord(table, newIndex, [&](std::size_t j, std::string_view field) {
    const std::string stored = normalizeField(field, pairs);
    return stored == normalizeField(j < fresh.size() ? fresh[j] : "", pairs);
  });
}

}  // namespace kestrel
