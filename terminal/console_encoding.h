// The console's encoding as letter case needs it: which bytes make one whole
// character, and the system's lower case of it. On POSIX it is the encoding
// of the locale the program runs in (console_encoding_posix.cc), on Windows
// the console's input code page (console_encoding_windows.cc).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kestrel {

class ConsoleEncoding {
 public:
  virtual ~ConsoleEncoding() = default;
  /// True where a character may take several bytes: UTF-8 and the
  /// double-byte code pages (932 and the like). False for a single-byte code
  /// page and the C locale, where a byte is a character.
  virtual bool multiByte() const = 0;
  /// True where an ASCII byte is always a character of its own (UTF-8), false
  /// where it may be the second byte of one (the double-byte code pages).
  virtual bool asciiStandsAlone() const = 0;
  /// True where the encoding is UTF-8: every well-formed sequence (the
  /// shortest form of a code point up to U+10FFFF that is no surrogate) is
  /// then one whole character, so a text of such sequences needs no look
  /// character by character.
  virtual bool utf8() const = 0;
  /// The length of the whole character that starts text; 0 when its first
  /// byte begins none (a sequence broken or cut short, a stray byte).
  virtual std::size_t characterLength(std::string_view text) const = 0;
  /// Appends the UTF-8 of the system's lower-case version of the character,
  /// a whole one as characterLength gives it, that starts with a byte above
  /// 127. A character whose lower case would be ASCII (the Kelvin sign)
  /// appends its own UTF-8 instead, so that what is appended never holds a
  /// byte below 128.
  virtual void appendLowerCase(std::string_view character, std::string& out) const = 0;
};

/// The encoding of the console the program runs on, learned at the first call
/// and kept: on POSIX the locale's that the environment names (LC_ALL,
/// LC_CTYPE, LANG), on Windows the console's input code page (a single-byte
/// one without a console).
const ConsoleEncoding& consoleEncoding();

/// The encoding by its name, for tests: a locale on POSIX ("C.UTF-8",
/// "en_US.ISO-8859-1", "C"), a code page number on Windows ("65001", "932");
/// nullptr when the system does not know it.
std::unique_ptr<ConsoleEncoding> openConsoleEncoding(const std::string& name);

/// Appends the UTF-8 of a Unicode code point.
inline void appendUtf8(char32_t point, std::string& out) {
  const auto byte = [&](char32_t value) { out.push_back(static_cast<char>(value)); };
  if (point < 0x80) {
    byte(point);
  } else if (point < 0x800) {
    byte(0xC0 | (point >> 6));
    byte(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    byte(0xE0 | (point >> 12));
    byte(0x80 | ((point >> 6) & 0x3F));
    byte(0x80 | (point & 0x3F));
  } else {
    byte(0xF0 | (point >> 18));
    byte(0x80 | ((point >> 12) & 0x3F));
    byte(0x80 | ((point >> 6) & 0x3F));
    byte(0x80 | (point & 0x3F));
  }
}

}  // namespace kestrel
