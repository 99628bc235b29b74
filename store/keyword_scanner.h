// A case-insensitive substring search over raw bytes: a text byte matches a
// keyword byte when its ASCII lower-casing equals it. Eight positions are
// tested at once for the keyword's first and last bytes, and only where both
// match is the whole keyword compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

class KeywordScanner {
 public:
  /// For a non-empty keyword without "A" to "Z".
  explicit KeywordScanner(std::string_view keyword);

  /// The first position at or after from where the keyword occurs in text;
  /// std::string_view::npos when it does not.
  std::size_t find(std::string_view text, std::size_t from = 0) const;

 private:
  // A byte of a word passes when (byte | fold) == value.
  struct ByteTest {
    std::uint64_t fold;
    std::uint64_t value;
  };
  static ByteTest testFor(char keywordByte);
  bool matchesAt(const char* text) const;

  std::string keyword_;
  ByteTest first_;
  ByteTest last_;
};

}  // namespace kestrel
