// The console encodings the tests fold in, each by the names the systems know
// it under: a POSIX locale, then a Windows code page. A single-byte locale
// that the system lacks is made by scripts/test (localedef); a test without
// its encoding is skipped with the reason.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "terminal/console_encoding.h"

namespace kestrel {

/// The first of the names the system knows as an encoding; nullptr for none.
inline std::unique_ptr<ConsoleEncoding> encodingNamed(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (std::unique_ptr<ConsoleEncoding> encoding = openConsoleEncoding(name)) {
      return encoding;
    }
  }
  return nullptr;
}

/// UTF-8: the locale C.UTF-8, code page 65001.
inline std::unique_ptr<ConsoleEncoding> utf8Encoding() {
  return encodingNamed({"C.UTF-8", "65001"});
}
/// Latin-1: the locale en_US.ISO-8859-1, code page 1252.
inline std::unique_ptr<ConsoleEncoding> latin1Encoding() {
  return encodingNamed({"en_US.ISO-8859-1", "1252"});
}

}  // namespace kestrel
