// kestrelbook-csv measured: export and import of a generated book, each
// against cat of the same bytes to the same place in the same run, with the
// tool's peak resident memory against the size of the record file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace kestrel::bench {

/// The medians of one book's CSV runs.
struct CsvResult {
  std::uint32_t records = 0;
  std::uint64_t recordFileBytes = 0;
  std::uint64_t csvBytes = 0;
  double exportFile = 0;  // export FILE, crash-safe
  double exportFileAnchor = 0;
  double exportPipe = 0;  // export to standard output, a pipe
  double exportPipeAnchor = 0;
  double import = 0;  // import into a folder without records
  double importAnchor = 0;
  /// The import's reading and making of records alone, in this process,
  /// with its spans read side by side and on one thread.
  double importSpans = 0;
  double importSpansOnOneThread = 0;
  std::uint64_t exportPeakBytes = 0;  // the largest of all export runs
  std::uint64_t importPeakBytes = 0;
  /// Whether the import of the export gave back the record file, byte for
  /// byte; checked when asked for.
  bool roundTripChecked = false;
  bool roundTripSame = false;
};

/// Measures the tool on the book in folder (Kestrelbook.cfg and
/// dBase/Kestrelbook.txt, which it leaves as they are), runs times each,
/// working in scratch, which it empties. With checkRoundTrip, compares the
/// imported record file with the book's.
CsvResult measureCsv(const std::filesystem::path& folder, const std::filesystem::path& scratch,
                     std::uint32_t runs, std::uint32_t records, bool checkRoundTrip);

/// Writes a table for each result; from a million records on, with each
/// row's target. Returns the targets missed, one line each.
std::vector<std::string> printCsvReport(std::ostream& out, const std::vector<CsvResult>& results);

}  // namespace kestrel::bench
