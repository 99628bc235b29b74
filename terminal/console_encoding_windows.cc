// The encoding of the Windows console: its input code page, in which typed
// lines arrive (terminal_windows.cc). Windows decides what a whole character
// is (MultiByteToWideChar, which refuses a broken sequence) and what its lower
// case is (LCMapStringW in the user's locale).
#include <windows.h>

#include <cstdlib>

#include "base/utf8.h"
#include "terminal/console_encoding.h"

namespace kestrel {

namespace {

class CodePageEncoding : public ConsoleEncoding {
 public:
  CodePageEncoding(UINT codePage, const CPINFO& info)
      : codePage_(codePage), longest_(info.MaxCharSize) {}

  bool multiByte() const override { return longest_ > 1; }
  bool asciiStandsAlone() const override { return codePage_ == CP_UTF8; }
  bool utf8() const override { return codePage_ == CP_UTF8; }

  std::size_t characterLength(std::string_view text) const override {
    const auto lead = static_cast<BYTE>(text.front());
    if (codePage_ != CP_UTF8) {
      // A lead byte needs its second byte; any other byte stands alone.
      const std::size_t length = IsDBCSLeadByteEx(codePage_, lead) ? 2 : 1;
      return length <= text.size() && !wide(text.substr(0, length)).empty() ? length : 0;
    }
    return utf8CharacterLength(text);  // the one UTF-8 rule of all the program's text
  }

  void appendLowerCase(std::string_view character, std::string& out) const override {
    const std::wstring upper = wide(character);
    std::wstring lower(upper.size() * 2 + 2, L'\0');
    const int size =
        LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_LOWERCASE, upper.data(),
                     static_cast<int>(upper.size()), lower.data(), static_cast<int>(lower.size()));
    lower.resize(static_cast<std::size_t>(size));
    const bool ascii = size == 0 || (size == 1 && lower[0] < 0x80);
    const std::wstring& folded = ascii ? upper : lower;
    const int length = static_cast<int>(folded.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, folded.data(), length, nullptr, 0, nullptr, nullptr);
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, folded.data(), length, out.data() + at, bytes, nullptr,
                        nullptr);
  }

 private:
  // The bytes as UTF-16; empty when they are not whole characters of the code page.
  std::wstring wide(std::string_view bytes) const {
    wchar_t text[8];
    const int size = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data(),
                                         static_cast<int>(bytes.size()), text, 8);
    return std::wstring(text, static_cast<std::size_t>(size > 0 ? size : 0));
  }

  UINT codePage_;
  UINT longest_;
};

// A code page of one byte a character, for a program without a console.
class SingleBytes : public ConsoleEncoding {
 public:
  bool multiByte() const override { return false; }
  bool asciiStandsAlone() const override { return true; }
  bool utf8() const override { return false; }
  std::size_t characterLength(std::string_view) const override { return 0; }
  void appendLowerCase(std::string_view, std::string&) const override {}
};

}  // namespace

std::unique_ptr<ConsoleEncoding> openConsoleEncoding(const std::string& name) {
  const UINT codePage = static_cast<UINT>(std::strtoul(name.c_str(), nullptr, 10));
  CPINFO info{};
  if (codePage == 0 || !GetCPInfo(codePage, &info)) {
    return nullptr;
  }
  return std::make_unique<CodePageEncoding>(codePage, info);
}

const ConsoleEncoding& consoleEncoding() {
  static const std::unique_ptr<ConsoleEncoding> encoding =
      []() -> std::unique_ptr<ConsoleEncoding> {
    if (std::unique_ptr<ConsoleEncoding> console =
            openConsoleEncoding(std::to_string(GetConsoleCP()))) {
      return console;
    }
    return std::make_unique<SingleBytes>();
  }();
  return *encoding;
}

}  // namespace kestrel
