// Fuzzes the configuration reader with a round trip: whatever a file holds,
// reading it either stops with a FatalError (a bad number, a huge margin) or
// gives a configuration whose written form reads back to the same state and
// is written again byte for byte the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/fatal_error.h"
#include "config/configuration.h"

namespace {

using kestrel::Configuration;

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "round trip broken: %s\n", what);
    std::abort();
  }
}

// The state a configuration file can carry. The margin list is written as
// its first number alone (or the default), so only the margin is compared.
void requireSameState(const Configuration& a, const Configuration& b) {
  require(a.labelTexts == b.labelTexts, "label texts");
  require(a.columnNames == b.columnNames, "column names");
  require(a.specialCharacters == b.specialCharacters, "special characters");
  require(a.leftMargin == b.leftMargin, "margin");
  require(a.labels == b.labels, "labels");
  require(a.columnLabels == b.columnLabels, "column labels");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  Configuration first;
  try {
    first = kestrel::parseConfiguration(content);
  } catch (const kestrel::FatalError&) {
    return 0;  // a bad number ends the program through the error report
  }
  const std::string written = kestrel::formatConfiguration(first);
  Configuration second;
  try {
    second = kestrel::parseConfiguration(written);
  } catch (const kestrel::FatalError&) {
    require(false, "the written file cannot be read");
  }
  requireSameState(first, second);
  require(kestrel::formatConfiguration(second) == written, "written twice differently");
  return 0;
}
