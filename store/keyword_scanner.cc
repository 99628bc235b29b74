#include "store/keyword_scanner.h"

#include <bit>

#include "store/byte_scan.h"
#include "store/folding.h"

namespace kestrel {

KeywordScanner::KeywordScanner(std::string_view keyword)
    : keyword_(keyword), first_(testFor(keyword.front())), last_(testFor(keyword.back())) {}

KeywordScanner::ByteTest KeywordScanner::testFor(char keywordByte) {
  // Setting bit 5 turns "A" to "Z" into "a" to "z" and changes no other byte
  // into a lower-case letter, so a letter is found in both cases at once.
  const auto byte = static_cast<unsigned char>(keywordByte);
  const bool letter = byte >= 'a' && byte <= 'z';
  return ByteTest{letter ? kEveryByte * 0x20 : 0, kEveryByte * byte};
}

bool KeywordScanner::matchesAt(const char* text) const {
  for (std::size_t j = 0; j < keyword_.size(); ++j) {
    if (lowerAsciiByte(text[j]) != keyword_[j]) {
      return false;
    }
  }
  return true;
}

std::size_t KeywordScanner::find(std::string_view text, std::size_t from) const {
  const std::size_t length = keyword_.size();
  if (text.size() < length) {
    return std::string_view::npos;
  }
  const std::size_t lastStart = text.size() - length;
  const char* const data = text.data();
  for (std::size_t at = from; at <= lastStart; at += 8) {
    const std::uint64_t firsts = loadWord(data + at, text.size() - at);
    const std::uint64_t lasts = loadWord(data + at + length - 1, text.size() - at - length + 1);
    std::uint64_t candidates = zeroBytes((firsts | first_.fold) ^ first_.value) &
                               zeroBytes((lasts | last_.fold) ^ last_.value);
    for (; candidates != 0; candidates &= candidates - 1) {
      const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(candidates) / 8);
      if (start > lastStart) {
        return std::string_view::npos;
      }
      if (matchesAt(data + start)) {
        return start;
      }
    }
  }
  return std::string_view::npos;
}

}  // namespace kestrel
