// The encoding of the locale the program runs in, held as a locale object of
// its own: the program's global locale stays "C", so nothing else that the C
// library does changes with it. The C library decides what a whole character
// is (mbrtowc) and what its lower case is (towlower), as for every other
// program in that locale.
#include <langinfo.h>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <cstdlib>

#include "base/utf8.h"
#include "terminal/console_encoding.h"
#include "terminal/user_locale_posix.h"

namespace kestrel {

namespace {

// The calling thread works in the locale until the scope ends.
class InLocale {
 public:
  explicit InLocale(locale_t locale) : previous_(uselocale(locale)) {}
  ~InLocale() { uselocale(previous_); }
  InLocale(const InLocale&) = delete;
  InLocale& operator=(const InLocale&) = delete;

 private:
  locale_t previous_;
};

class LocaleEncoding : public ConsoleEncoding {
 public:
  explicit LocaleEncoding(locale_t locale) : locale_(locale) {
    const InLocale in(locale_);
    multiByte_ = MB_CUR_MAX > 1;
    const std::string_view codeset = nl_langinfo_l(CODESET, locale_);
    utf8_ = codeset == "UTF-8" || codeset == "utf8";
  }
  ~LocaleEncoding() override { freelocale(locale_); }
  LocaleEncoding(const LocaleEncoding&) = delete;
  LocaleEncoding& operator=(const LocaleEncoding&) = delete;

  bool multiByte() const override { return multiByte_; }
  bool asciiStandsAlone() const override { return utf8_; }
  bool utf8() const override { return utf8_; }

  std::size_t characterLength(std::string_view text) const override {
    if (utf8_) {
      // The one UTF-8 rule of all the program's text: the C library takes
      // five- and six-byte forms and code points past U+10FFFF too.
      return utf8CharacterLength(text);
    }
    wchar_t character = 0;
    return decode(text, character);
  }

  void appendLowerCase(std::string_view character, std::string& out) const override {
    wchar_t upper = 0;
    decode(character, upper);
    const wint_t lower = towlower_l(static_cast<wint_t>(upper), locale_);
    appendUtf8(static_cast<char32_t>(lower < 0x80 ? upper : lower), out);
  }

 private:
  // The length of the whole character that starts text, and the character; 0
  // when there is none.
  std::size_t decode(std::string_view text, wchar_t& character) const {
    const InLocale in(locale_);
    std::mbstate_t state{};
    const std::size_t length = mbrtowc(&character, text.data(), text.size(), &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
      return 0;
    }
    return length == 0 ? 1 : length;  // the NUL character is one byte, answered as 0
  }

  locale_t locale_;
  bool multiByte_ = false;
  bool utf8_ = false;
};

}  // namespace

std::unique_ptr<ConsoleEncoding> openConsoleEncoding(const std::string& name) {
  const locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    return nullptr;
  }
  return std::make_unique<LocaleEncoding>(locale);
}

const ConsoleEncoding& consoleEncoding() {
  // The locale of the environment, as setlocale(LC_CTYPE, "") takes it.
  static const std::unique_ptr<ConsoleEncoding> encoding =
      std::make_unique<LocaleEncoding>(duplocale(userLocale()));
  return *encoding;
}

}  // namespace kestrel
