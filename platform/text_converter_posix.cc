// Conversion through the C library's iconv. A conversion is refused, never
// approximated: iconv is opened without //TRANSLIT or //IGNORE, so a
// character the target lacks stops it with EILSEQ, and a conversion that
// reports irreversible steps is refused as well.
#include <errno.h>
#include <iconv.h>

#include <string>

#include "platform/text_converter.h"

namespace kestrel {

namespace {

class IconvConverter : public SystemConverter {
 public:
  explicit IconvConverter(iconv_t descriptor) : descriptor_(descriptor) {}
  ~IconvConverter() override { iconv_close(descriptor_); }
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  std::optional<std::string> convert(std::string_view text) override {
    // Back to the initial state, whatever an earlier refusal left.
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    std::string out(text.size() * 4 + 16, '\0');
    std::size_t used = 0;
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    // The input, then (with no input) the sequence that closes a shift state.
    for (bool input = true;;) {
      char* next = out.data() + used;
      std::size_t outLeft = out.size() - used;
      const std::size_t result = input ? iconv(descriptor_, &in, &inLeft, &next, &outLeft)
                                       : iconv(descriptor_, nullptr, nullptr, &next, &outLeft);
      used = static_cast<std::size_t>(next - out.data());
      if (result == static_cast<std::size_t>(-1)) {
        if (errno != E2BIG) {
          return std::nullopt;  // EILSEQ, or EINVAL for a sequence cut short
        }
        out.resize(out.size() * 2);
      } else if (result != 0) {
        return std::nullopt;  // characters converted in a way that loses them
      } else if (input) {
        input = false;
      } else {
        break;
      }
    }
    out.resize(used);
    return out;
  }

 private:
  iconv_t descriptor_;
};

}  // namespace

std::unique_ptr<SystemConverter> openSystemConverter(std::string_view name, bool toUtf8) {
  const std::string codePage(name);
  const iconv_t descriptor =
      toUtf8 ? iconv_open("UTF-8", codePage.c_str()) : iconv_open(codePage.c_str(), "UTF-8");
  if (descriptor == reinterpret_cast<iconv_t>(-1)) {
    return nullptr;
  }
  return std::make_unique<IconvConverter>(descriptor);
}

}  // namespace kestrel
