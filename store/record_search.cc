#include "store/record_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <string>

#include "base/side_by_side.h"
#include "store/byte_scan.h"
#include "store/keyword_scanner.h"
#include "store/search_parts.h"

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
  // Whether folding the text would ask about a byte: one that has no learned
  // code and, where the system folds whole characters, is in none.
  bool in(std::string_view text) const {
    return anyHighByte(text, [&](std::size_t at) { return (*this)(text[at]); }) &&
           (wholeCharacters(pairs_) == nullptr ||
            anyByteFoldedByCode(text, pairs_, [&](unsigned char byte) { return flags_[byte]; }));
  }
  // Whether in() may answer yes where the byte of text is: always, unless
  // the system folds whole characters, which a byte not learned may be part of.
  bool byBytes() const { return wholeCharacters(pairs_) == nullptr; }
  // Whether in() answers no for a text whose bytes above 127 all lie in
  // well-formed UTF-8: where the system folds the whole characters of UTF-8.
  bool passesWellFormedUtf8() const {
    return wholeCharacters(pairs_) != nullptr && wholeCharacters(pairs_)->utf8();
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
// answer can be yes for a byte no record holds any more; never the other way
// round. Where the system folds whole characters, a loaded byte not learned
// may be part of one, and the loaded lines that hold one are looked at.
bool tableMayHoldUnlearnedByte(const RecordTable& table, std::uint32_t end,
                               const Unlearned& unlearned) {
  const std::bitset<256>& loaded = table.loadedSpecialBytes();
  bool loadedUnlearned = false;
  for (int byte = 129; byte < 256; ++byte) {
    loadedUnlearned = loadedUnlearned || (loaded[static_cast<std::size_t>(byte)] &&
                                          unlearned(static_cast<char>(byte)));
  }
  if (loadedUnlearned && unlearned.byBytes()) {
    return true;
  }
  // Runs of unchanged records are passed over whole; records typed or
  // changed are looked at one by one.
  if (loadedUnlearned &&
      table.anyLoadedLineWithHighByte([&](std::string_view line) { return unlearned.in(line); },
                                      unlearned.passesWellFormedUtf8())) {
    return true;
  }
  for (std::uint32_t i = 0; i < end;) {
    if (const std::uint32_t run = table.unchangedRunFrom(i); run > 0) {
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

// The longest run of the keyword's ASCII bytes other than digits. A field
// whose search form holds the keyword holds that run in its own bytes, in
// either letter case: a whole character and a byte folded by its code give
// no such byte.
std::string_view asciiPart(std::string_view keyword) {
  std::string_view longest;
  for (std::size_t at = 0; at < keyword.size();) {
    const auto inPart = [](char c) {
      return static_cast<unsigned char>(c) < 0x80 && (c < '0' || c > '9');
    };
    const auto begin = std::find_if(keyword.begin() + at, keyword.end(), inPart);
    const auto end = std::find_if_not(begin, keyword.end(), inPart);
    if (end - begin > static_cast<std::ptrdiff_t>(longest.size())) {
      longest = keyword.substr(begin - keyword.begin(), end - begin);
    }
    at = static_cast<std::size_t>(end - keyword.begin());
  }
  return longest;
}

// One keyword search: the keyword, its scanner, and the bytes not learned yet.
struct KeywordSearch {
  KeywordSearch(std::string_view keyword, const CasePairs& pairs, std::size_t mostParts)
      : keyword(keyword),
        mostParts(mostParts),
        hasCharacter(hasSpecialByte(keyword)),
        foldingMatters(hasCharacter || hasDigitByte(keyword) ||
                       (wholeCharacters(pairs) != nullptr &&
                        (!wholeCharacters(pairs)->asciiStandsAlone() ||
                         keyword.find('\x80') != std::string_view::npos))),
        scanner(keyword),
        part(hasCharacter ? asciiPart(keyword) : keyword),
        partScanner(part.empty() ? keyword : part),
        pairs(pairs),
        unlearned(pairs) {}

  // Whether the field's search form holds the keyword. Only a field whose
  // folding changes the answer or asks the user is folded: a keyword without
  // digits cannot match in the digits a special byte folds to, nor one
  // without a byte above 127 in the folded form of a whole character, unless
  // an ASCII byte may be the second byte of one.
  bool fieldHolds(std::string_view field) {
    if (unlearned.in(field)) {
      const bool holds = searchForm(field, pairs).find(keyword) != std::string::npos;
      unlearned.refresh();
      return holds;
    }
    if (foldingMatters && hasSpecialByte(field)) {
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

  // The search when no field can ask the user anything: the bytes of each
  // run of unchanged records are swept in one pass, and only the records that
  // the hits fall into are found. A keyword holds no line end, so a hit never
  // spans two fields. Where folding matters, a record holding a special byte
  // is looked at whole; a keyword with a byte above 128, which only a whole
  // character folds to, is looked for in the records that its ASCII part
  // hits, or without such a part in the records holding a special byte.
  std::vector<std::uint32_t> sweep(const RecordTable& table) {
    std::vector<std::uint32_t> matches;
    const RecordTable::Finder find = [&](std::string_view text, std::size_t at) {
      return partScanner.find(text, at);
    };
    for (std::uint32_t i = 0; i < table.size();) {
      const std::uint32_t end = i + table.unchangedRunFrom(i);
      if (end == i) {
        if (recordHolds(table, i)) {
          matches.push_back(i);
        }
        ++i;
        continue;
      }
      const std::vector<std::uint32_t> hits =
          part.empty() ? std::vector<std::uint32_t>{}
                       : table.unchangedRecordsWithHit(i, end, find, mostParts);
      if (!foldingMatters || (hasCharacter && !part.empty())) {
        // A keyword with a character is looked for in the records its part hits.
        for (const std::uint32_t record : hits) {
          if (!hasCharacter || recordHolds(table, record)) {
            matches.push_back(record);
          }
        }
        i = end;
        continue;
      }
      auto hit = hits.begin();
      table.walkUnchanged(i, end, [&](std::uint32_t record, std::string_view lines) {
        const bool hitHere = hit != hits.end() && *hit == record;
        hit += hitHere ? 1 : 0;
        if (hasSpecialByte(lines) ? recordHolds(table, record) : hitHere) {
          matches.push_back(record);
        }
      });
      i = end;
    }
    return matches;
  }

  std::string_view keyword;
  std::size_t mostParts;
  // The keyword holds a byte above 128: the folded form of a whole character.
  bool hasCharacter;
  // A special byte's folding may change whether a field holds the keyword.
  bool foldingMatters;
  KeywordScanner scanner;
  // What the sweep looks for in the stored bytes: the keyword, or for one
  // with a character its ASCII part (asciiPart), empty when it has none.
  std::string_view part;
  KeywordScanner partScanner;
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
bool recordEqual(FieldReader fields, Equal& equal) {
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
    if (recordEqual(table.fields(i), equal)) {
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
  const bool characters = wholeCharacters(pairs) != nullptr;
  const auto equal = [&](std::size_t j, std::string_view field) {
    if (unlearned.in(field)) {
      const std::string stored = normalizeField(field, pairs);
      unlearned.refresh();
      return stored == freshForm(j);
    }
    // A whole character folds by the system: the field is folded as the rule says.
    if (characters && hasSpecialByte(field)) {
      return normalizeField(field, pairs) == freshForm(j);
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
  std::bitset<256> firstBytes;
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    firstBytes[static_cast<std::size_t>(byte)] =
        isWhitespaceByte(c) || isSpecialByte(c) ||
        (!form.empty() && lowerAsciiByte(c) == form.front());
  }
  return table.findAmong(newIndex, firstBytes, [&](std::uint32_t, FieldReader fields) {
    return recordEqual(fields, equal);
  });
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
