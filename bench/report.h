// The benchmark's report: for each size a table of medians, anchors, ratios
// and growth, in Markdown so that it can go into doc/performance.md as printed.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/progress_line.h"
#include "bench/measure.h"

namespace kestrel::bench {

/// The medians measured at one size, on one shape of book.
struct SizeResult {
  /// What the book's shape is called in the report, e.g. "one column more".
  std::string shape;
  /// The records' lines end in LF alone.
  bool lineFeedsOnly = false;
  std::uint32_t records = 0;
  std::uint64_t recordFileBytes = 0;
  /// Indexed like kOperations.
  std::array<double, std::size(kOperations)> program{};
  std::array<double, std::size(kOperations)> anchor{};
  /// `wc -l` on the record file: the start-up's second column, for the reader.
  double lineCount = 0;
  /// The largest VmHWM of all the program's runs at this size.
  std::uint64_t peakBytes = 0;
};

/// A time in three significant digits: "0.443 s", "12.1 ms", "0.95 ms".
std::string duration(double seconds);
/// A size in megabytes: "82 MB", "3.1 MB".
std::string megabytes(std::uint64_t bytes);
/// A ratio: "1.4 ×".
std::string times(double ratio);

/// The median of the values; the mean of the middle two for an even count.
double median(std::vector<double> values);

/// Writes the machine it runs on: processors, CPU model and memory.
void printMachine(std::ostream& out);

/// Writes one table per size and shape, in the order measured; with each
/// row's growth from the size measured before on the same shape, from a
/// million records on with each row's target, and with the start-up's time
/// against `wc -l` last. Ends with the targets missed, if any; returns their
/// number.
int printReport(std::ostream& out, const std::vector<SizeResult>& sizes);

}  // namespace kestrel::bench
