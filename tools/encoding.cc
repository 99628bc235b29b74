#include "tools/encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kestrel::csv {

namespace {

constexpr std::string_view kUtf8 = "UTF-8";

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The bytes in hexadecimal, as "C3 28".
std::string hexBytes(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", c);
    out.append(out.empty() ? "" : " ").append(digits);
  }
  return out;
}

// The length of the UTF-8 sequence at the start of text: its lead byte and
// the continuation bytes that follow it, no more than the lead byte
// announces. A byte that leads no sequence stands alone.
std::size_t sequenceLength(std::string_view text) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  const std::size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t length = 1;
  while (length < announced && length < text.size() &&
         (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

// The code point of one whole, valid UTF-8 sequence; nullopt for an invalid
// one (cut short, overlong, a surrogate, beyond U+10FFFF). Used only to name
// a character in a message.
std::optional<std::uint32_t> codePoint(std::string_view sequence) {
  const unsigned char lead = static_cast<unsigned char>(sequence[0]);
  if (lead < 0x80) {
    return lead;
  }
  static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  const std::size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC0 || length == 0 || sequence.size() != length) {
    return std::nullopt;
  }
  std::uint32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    value = value << 6 | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  }
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return value;
}

std::string describeUtf8(std::string_view sequence, std::string_view target) {
  const std::optional<std::uint32_t> point = codePoint(sequence);
  if (!point) {
    return (sequence.size() == 1 ? "the byte " : "the bytes ") + hexBytes(sequence) +
           (sequence.size() == 1 ? " is" : " are") + " not valid UTF-8";
  }
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*point));
  return "the character \"" + std::string(sequence) + "\" (" + code + ") is not in " +
         std::string(target);
}

// Converts text whole, or finds what stops it: the text is split into its
// characters (UTF-8 sequences when the source is UTF-8, single bytes
// otherwise), and the first one that does not convert on its own is named.
std::string convertOrLocate(SystemConverter& converter, std::string_view text, bool sourceIsUtf8,
                            std::string_view source, std::string_view target) {
  if (isAscii(text)) {
    return std::string(text);  // every code page here holds ASCII as it is
  }
  if (sourceIsUtf8) {
    // The converters differ at the edges of UTF-8 (glibc takes code points
    // beyond U+10FFFF); every sequence is held to the standard here first.
    for (std::size_t offset = 0; offset < text.size();) {
      const std::size_t length = sequenceLength(text.substr(offset));
      if (!codePoint(text.substr(offset, length))) {
        throw EncodingError(offset, describeUtf8(text.substr(offset, length), target));
      }
      offset += length;
    }
  }
  if (std::optional<std::string> converted = converter.convert(text)) {
    return std::move(*converted);
  }
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t length = sourceIsUtf8 ? sequenceLength(text.substr(offset)) : 1;
    const std::string_view character = text.substr(offset, length);
    if (!isAscii(character) && !converter.convert(character)) {
      throw EncodingError(offset, sourceIsUtf8
                                      ? describeUtf8(character, target)
                                      : "the byte " + hexBytes(character) +
                                            " is not a character of " + std::string(source));
    }
    offset += length;
  }
  throw EncodingError(
      0, "the text does not convert from " + std::string(source) + " to " + std::string(target));
}

}  // namespace

const std::vector<std::string_view>& encodingNames() {
  static const std::vector<std::string_view> names = {
      "CP437",  "CP850",  "CP852",      "CP866",       "CP1250",
      "CP1251", "CP1252", "ISO-8859-1", "ISO-8859-15", kUtf8,
  };
  return names;
}

std::optional<Encoding> Encoding::open(std::string_view name) {
  for (std::string_view known : encodingNames()) {
    if (equalIgnoringCase(name, known)) {
      std::shared_ptr<SystemConverter> toUtf8 = openSystemConverter(known, true);
      std::shared_ptr<SystemConverter> fromUtf8 = openSystemConverter(known, false);
      if (!toUtf8 || !fromUtf8) {
        return std::nullopt;
      }
      return Encoding(known, std::move(toUtf8), std::move(fromUtf8));
    }
  }
  return std::nullopt;
}

std::vector<std::string_view> Encoding::available() {
  std::vector<std::string_view> names;
  for (std::string_view name : encodingNames()) {
    if (open(name)) {
      names.push_back(name);
    }
  }
  return names;
}

std::string Encoding::toUtf8(std::string_view text) const {
  return convertOrLocate(*toUtf8_, text, name_ == kUtf8, name_, kUtf8);
}

std::string Encoding::fromUtf8(std::string_view text) const {
  return convertOrLocate(*fromUtf8_, text, true, kUtf8, name_);
}

}  // namespace kestrel::csv
