// A case-insensitive substring search over raw bytes: a text byte matches a
// keyword byte when its ASCII lower-casing equals it. Eight positions are
// tested at once for the keyword's first and last bytes, and only where both
// match is the whole keyword compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/byte_scan.h"

namespace kestrel {

class KeywordScanner {
 public:
  /// For a non-empty keyword without "A" to "Z".
  explicit KeywordScanner(std::string_view keyword);

  /// The first position at or after from where the keyword occurs in text;
  /// std::string_view::npos when it does not.
  std::size_t find(std::string_view text, std::size_t from = 0) const;

 private:
  // A byte passes when (byte | fold) == value.
  struct ByteTest {
    Bytes16 fold;
    Bytes16 value;
  };
  static ByteTest testFor(char keywordByte);
  bool matchesAt(const char* text) const;
  // The first of the marked starts among the eight at at where the keyword matches.
  std::size_t firstMatch(const char* data, std::size_t at, std::uint64_t marks) const;

  std::string keyword_;
  ByteTest first_;
  ByteTest last_;
};

}  // namespace kestrel
