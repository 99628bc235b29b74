// The system's converter between a code page and UTF-8: the C library's
// iconv on POSIX (text_converter_posix.cc), MultiByteToWideChar and
// WideCharToMultiByte on Windows (text_converter_windows.cc). Both know the
// code pages by the same names (CP437, CP850, CP1252, ISO-8859-1, UTF-8 and
// the others each file lists), and neither ever substitutes a character.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

/// One direction of a conversion through the system's converter.
class SystemConverter {
 public:
  virtual ~SystemConverter() = default;
  /// The text converted, or nullopt when a byte sequence is not valid in the
  /// source encoding or a character has no exact counterpart in the target.
  virtual std::optional<std::string> convert(std::string_view text) = 0;
};

/// The system's converter from the named code page to UTF-8 (toUtf8) or from
/// UTF-8 to it; nullptr when the system cannot convert it.
std::unique_ptr<SystemConverter> openSystemConverter(std::string_view name, bool toUtf8);

}  // namespace kestrel
