#include "store/folding.h"

#include <algorithm>

namespace kestrel {

std::string foldSpecialCharacters(std::string_view text, const CasePairs& pairs) {
  if (std::none_of(text.begin(), text.end(), isSpecialByte)) {
    return std::string(text);
  }
  // One pass: each whole character that the system folds is folded, and
  // each other special byte, in the order of its first occurrence, is
  // learned if need be and replaced by its code's digits.
  const ConsoleEncoding* characters = wholeCharacters(pairs);
  std::string folded;
  folded.reserve(text.size() * 3);
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (!isSpecialByte(c)) {
      folded.push_back(c);
      continue;
    }
    if (characters != nullptr) {
      if (const std::size_t length = characters->characterLength(text.substr(at)); length > 0) {
        characters->appendLowerCase(text.substr(at, length), folded);
        at += length - 1;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(c);
    auto known = pairs.codes.find(byte);
    if (known == pairs.codes.end()) {
      pairs.learn(byte);
      known = pairs.codes.find(byte);
    }
    folded.append(std::to_string(known->second));
  }
  return folded;
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    c = lowerAsciiByte(c);
  }
  return text;
}

std::string_view stripWhitespace(std::string_view text) {
  constexpr std::string_view kWhitespace = "\t\n\v\f\r ";
  const std::size_t first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
}

std::string normalizeField(std::string_view text, const CasePairs& pairs) {
  return lowerAscii(std::string(stripWhitespace(foldSpecialCharacters(text, pairs))));
}

std::string searchForm(std::string_view text, const CasePairs& pairs) {
  return lowerAscii(foldSpecialCharacters(text, pairs));
}

}  // namespace kestrel
