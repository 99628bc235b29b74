// The benchmark's report: for each size a table of medians, anchors, ratios
// and growth, in Markdown so that it can go into the README as printed.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "bench/measure.h"

namespace kestrel::bench {

/// The medians measured at one size.
struct SizeResult {
  std::uint32_t records = 0;
  std::uint64_t recordFileBytes = 0;
  /// Indexed like kOperations.
  std::array<double, std::size(kOperations)> program{};
  std::array<double, std::size(kOperations)> anchor{};
  /// The largest VmHWM of all the program's runs at this size.
  std::uint64_t peakBytes = 0;
};

/// The median of the values; the mean of the middle two for an even count.
double median(std::vector<double> values);

/// Writes the machine it runs on: processors, CPU model and memory.
void printMachine(std::ostream& out);

/// Writes one table per size; from the second size on with each row's growth
/// from the size before.
void printReport(std::ostream& out, const std::vector<SizeResult>& sizes);

}  // namespace kestrel::bench
