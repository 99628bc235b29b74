// Conversion through MultiByteToWideChar and WideCharToMultiByte, by way of
// UTF-16. The code page names are those of the POSIX build, mapped here to
// Windows code page numbers. A conversion is refused, never approximated:
// invalid input stops MultiByteToWideChar (MB_ERR_INVALID_CHARS), and a
// character the target lacks, which WideCharToMultiByte would replace by a
// default character or a look-alike, is caught by WC_NO_BEST_FIT_CHARS and
// the flag it sets (for UTF-8, WC_ERR_INVALID_CHARS).
#include <windows.h>

#include <string>

#include "platform/text_converter.h"

namespace kestrel {

namespace {

struct CodePage {
  std::string_view name;
  UINT number;
};

constexpr CodePage kCodePages[] = {
    {"CP437", 437},         {"CP850", 850},     {"CP852", 852},   {"CP866", 866},
    {"CP1250", 1250},       {"CP1251", 1251},   {"CP1252", 1252}, {"ISO-8859-1", 28591},
    {"ISO-8859-15", 28605}, {"UTF-8", CP_UTF8},
};

std::optional<std::wstring> toWide(UINT codePage, std::string_view text) {
  if (text.empty()) {
    return std::wstring();
  }
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) !=
      length) {
    return std::nullopt;
  }
  return wide;
}

std::optional<std::string> fromWide(UINT codePage, const std::wstring& wide) {
  if (wide.empty()) {
    return std::string();
  }
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  const int size = static_cast<int>(wide.size());
  BOOL defaulted = FALSE;
  const int length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr,
                                         utf8 ? nullptr : &defaulted);
  if (length <= 0 || defaulted) {
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  if (WideCharToMultiByte(codePage, flags, wide.data(), size, text.data(), length, nullptr,
                          utf8 ? nullptr : &defaulted) != length ||
      defaulted) {
    return std::nullopt;
  }
  return text;
}

class WindowsConverter : public SystemConverter {
 public:
  WindowsConverter(UINT from, UINT to) : from_(from), to_(to) {}

  std::optional<std::string> convert(std::string_view text) override {
    std::optional<std::wstring> wide = toWide(from_, text);
    if (!wide) {
      return std::nullopt;
    }
    return fromWide(to_, *wide);
  }

 private:
  UINT from_;
  UINT to_;
};

}  // namespace

std::unique_ptr<SystemConverter> openSystemConverter(std::string_view name, bool toUtf8) {
  for (const CodePage& codePage : kCodePages) {
    if (codePage.name == name) {
      if (!IsValidCodePage(codePage.number)) {
        return nullptr;
      }
      return toUtf8 ? std::make_unique<WindowsConverter>(codePage.number, CP_UTF8)
                    : std::make_unique<WindowsConverter>(CP_UTF8, codePage.number);
    }
  }
  return nullptr;
}

}  // namespace kestrel
