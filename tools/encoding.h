// Code pages of record files and their conversion to and from UTF-8, for the
// CSV side of kestrelbook-csv. The conversion itself is the system's
// (platform/text_converter.h), which knows the code pages by the same names
// on every system. Nothing is ever substituted or transliterated: a text
// converts exactly or not at all.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_converter.h"

namespace kestrel::csv {

/// A text that does not convert: the message names the offending character
/// or bytes, and offset is where they begin in the text, in bytes.
class EncodingError : public std::runtime_error {
 public:
  EncodingError(std::size_t offset, const std::string& message)
      : std::runtime_error(message), offset_(offset) {}
  std::size_t offset() const { return offset_; }

 private:
  std::size_t offset_;
};

/// Every code page name the tool knows, in the order the help lists them.
const std::vector<std::string_view>& encodingNames();

/// A record file's code page, with the conversions between it and UTF-8.
class Encoding {
 public:
  /// The encoding of a name of encodingNames(), in any letter case; nullopt
  /// for another name or when the system cannot convert it.
  static std::optional<Encoding> open(std::string_view name);
  /// The names of encodingNames() that open on this system.
  static std::vector<std::string_view> available();

  /// The name as encodingNames() spells it.
  std::string_view name() const { return name_; }
  /// The text, in the code page, as UTF-8. Throws EncodingError at the first
  /// byte that is not a character of the code page (not valid UTF-8, when the
  /// code page is UTF-8).
  std::string toUtf8(std::string_view text) const;
  /// The UTF-8 text in the code page. Throws EncodingError at the first bytes
  /// that are not valid UTF-8 or the first character the code page lacks.
  std::string fromUtf8(std::string_view text) const;

 private:
  Encoding(std::string_view name, std::shared_ptr<SystemConverter> toUtf8,
           std::shared_ptr<SystemConverter> fromUtf8)
      : name_(name), toUtf8_(std::move(toUtf8)), fromUtf8_(std::move(fromUtf8)) {}

  std::string_view name_;
  std::shared_ptr<SystemConverter> toUtf8_;
  std::shared_ptr<SystemConverter> fromUtf8_;
};

}  // namespace kestrel::csv
