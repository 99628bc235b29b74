#include "store/keyword_scanner.h"

#include <bit>

#include "store/byte_scan.h"
#include "store/folding.h"

namespace kestrel {

namespace {
constexpr std::size_t kNone = std::string_view::npos;
}  // namespace

KeywordScanner::KeywordScanner(std::string_view keyword)
    : keyword_(keyword), first_(testFor(keyword.front())), last_(testFor(keyword.back())) {}

KeywordScanner::ByteTest KeywordScanner::testFor(char keywordByte) {
  // Setting bit 5 turns "A" to "Z" into "a" to "z" and changes no other byte
  // into a lower-case letter, so a letter is found in both cases at once.
  const auto byte = static_cast<unsigned char>(keywordByte);
  const bool letter = byte >= 'a' && byte <= 'z';
  return ByteTest{splat(letter ? 0x20 : 0), splat(byte)};
}

std::size_t KeywordScanner::firstMatch(const char* data, std::size_t at,
                                       std::uint64_t marks) const {
  for (; marks != 0; marks &= marks - 1) {
    const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(marks) / 8);
    if (matchesAt(data + start)) {
      return start;
    }
  }
  return kNone;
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
    return kNone;
  }
  const std::size_t lastStart = text.size() - length;
  const char* const data = text.data();
  // Sixteen starts at a time while both blocks lie inside the text, then
  // one start at a time for the rest.
  std::size_t at = from;
  for (; at + 15 + length <= text.size(); at += 16) {
    __builtin_prefetch(data + at + kPrefetchAhead);
    const Bytes16 firsts = loadBlock(data + at);
    const Bytes16 lasts = loadBlock(data + at + length - 1);
    const Bytes16 both =
        (Bytes16)(((firsts | first_.fold) == first_.value) & ((lasts | last_.fold) == last_.value));
    const Marks marks = blockMarks(both);
    if ((marks.low | marks.high) == 0) {
      continue;
    }
    if (const std::size_t found = firstMatch(data, at, marks.low); found != kNone) {
      return found;
    }
    if (const std::size_t found = firstMatch(data, at + 8, marks.high); found != kNone) {
      return found;
    }
  }
  for (; at <= lastStart; ++at) {
    if (matchesAt(data + at)) {
      return at;
    }
  }
  return kNone;
}

}  // namespace kestrel
