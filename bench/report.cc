#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace kestrel::bench {

namespace {

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// Three significant digits: "0.443 s", "12.1 ms", "0.95 ms".
std::string duration(double seconds) {
  if (seconds >= 1) {
    return formatted("%.2f s", seconds);
  }
  if (seconds >= 0.1) {
    return formatted("%.3f s", seconds);
  }
  const double ms = seconds * 1000;
  return formatted(ms >= 10 ? "%.1f ms" : "%.2f ms", ms);
}

std::string megabytes(std::uint64_t bytes) {
  const double mb = static_cast<double>(bytes) / 1e6;
  return formatted(mb >= 10 ? "%.0f MB" : "%.1f MB", mb);
}

// Two decimals below ten, so that a ratio just over a target such as 1.1 or
// 1.3 does not show as the target itself.
std::string times(double ratio) {
  return formatted(ratio >= 10 ? "%.0f ×" : "%.2f ×", ratio);
}

namespace {

// The value of the first line in the file that starts with the key, after its ":".
std::string firstValue(const char* path, const std::string& key) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with(key)) {
      const std::size_t colon = line.find(':');
      const std::size_t start = line.find_first_not_of(" \t", colon + 1);
      return start == std::string::npos ? "" : line.substr(start);
    }
  }
  return "unknown";
}

// The targets are set for a million records and more.
constexpr std::uint32_t kJudgedFrom = 1000000;
// At ten times the records, a row may take up to this many times as long.
constexpr double kMostGrowth = 11;

// The largest ratio to its anchor that the operation's row may show, the
// same on every shape and size judged: a file of LF line ends too, though
// its first save writes every line anew with CR LF.
double targetRatio(Operation operation) {
  switch (operation) {
    case Operation::kStartUp:
      return 1;
    case Operation::kSearch:
      return 1;
    case Operation::kInsert:
      return 1.5;
    case Operation::kSaveEdit:
      return 1.3;
  }
  return 0;
}

// The most peak memory, against the record file: the table's index and the
// program's own memory cost a tenth of the file at most.
constexpr double kMostMemory = 1.1;

std::string upTo(double ratio) {
  return formatted(ratio == static_cast<int>(ratio) ? "≤ %.0f ×" : "≤ %.3g ×", ratio);
}

// Writes one row's cells from the ratio to the growth, and adds what it
// misses to misses.
void judge(std::ostream& out, const std::string& row, double ratio, double target, double growth,
           const SizeResult& size, const SizeResult* before, std::vector<std::string>& misses) {
  out << " " << times(ratio) << " |";
  const bool judged = size.records >= kJudgedFrom;
  if (judged) {
    out << " " << (target > 0 ? upTo(target) : "—") << " |";
    if (target > 0 && ratio > target) {
      misses.push_back(withThousands(size.records) + ", " + size.shape + ": " + row + " " +
                       times(ratio) + " (" + upTo(target) + ")");
    }
  }
  if (before != nullptr) {
    out << " " << times(growth) << " |";
    if (judged && size.records == before->records * 10 && growth > kMostGrowth) {
      misses.push_back(withThousands(size.records) + ", " + size.shape + ": " + row + " growth " +
                       times(growth) + " (" + upTo(kMostGrowth) + ")");
    }
  }
}

void printSize(std::ostream& out, const SizeResult& size, const SizeResult* before,
               std::vector<std::string>& misses) {
  out << "\n"
      << withThousands(size.records) << " records, " << size.shape << ", record file "
      << megabytes(size.recordFileBytes) << ":\n\n";
  const bool judged = size.records >= kJudgedFrom;
  out << "| operation | program | anchor (same run) | anchor time | ratio |"
      << (judged ? " target |" : "");
  if (before != nullptr) {
    out << " growth from " << withThousands(before->records) << " |";
  }
  out << " `wc -l` (same run) |\n|---|---|---|---|---|" << (judged ? "---|" : "")
      << (before != nullptr ? "---|" : "") << "---|\n";
  for (std::size_t i = 0; i < std::size(kOperations); ++i) {
    out << "| " << operationName(kOperations[i]) << " | " << duration(size.program[i]) << " | "
        << anchorName(kOperations[i]) << " | " << duration(size.anchor[i]) << " |";
    judge(out, operationName(kOperations[i]), size.program[i] / size.anchor[i],
          targetRatio(kOperations[i]), before != nullptr ? size.program[i] / before->program[i] : 0,
          size, before, misses);
    // The start-up against `wc -l` as well, which reads the file through one
    // small buffer: for the reader, judged by nothing.
    if (kOperations[i] == Operation::kStartUp) {
      out << " " << duration(size.lineCount) << " (" << times(size.program[i] / size.lineCount)
          << ") |\n";
    } else {
      out << " |\n";
    }
  }
  out << "| peak resident memory | " << megabytes(size.peakBytes) << " | the record file | "
      << megabytes(size.recordFileBytes) << " |";
  judge(out, "peak resident memory",
        static_cast<double>(size.peakBytes) / static_cast<double>(size.recordFileBytes),
        kMostMemory,
        before != nullptr
            ? static_cast<double>(size.peakBytes) / static_cast<double>(before->peakBytes)
            : 0,
        size, before, misses);
  out << " |\n";
}

}  // namespace

double median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void printMachine(std::ostream& out) {
  const std::string memory = firstValue("/proc/meminfo", "MemTotal");
  const double gigabytes = std::stod("0" + memory) / (1024.0 * 1024.0);
  out << "Machine: " << std::thread::hardware_concurrency() << " processors ("
      << firstValue("/proc/cpuinfo", "model name") << "), " << formatted("%.1f GiB", gigabytes)
      << " of memory.\n";
}

int printReport(std::ostream& out, const std::vector<SizeResult>& sizes) {
  std::vector<std::string> misses;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const SizeResult* before = nullptr;
    for (std::size_t j = i; j-- > 0;) {
      if (sizes[j].shape == sizes[i].shape) {
        before = &sizes[j];
        break;
      }
    }
    printSize(out, sizes[i], before, misses);
  }
  out << "\n";
  if (misses.empty()) {
    out << "Every target met.\n";
  }
  for (const std::string& miss : misses) {
    out << "Missed: " << miss << "\n";
  }
  return static_cast<int>(misses.size());
}

}  // namespace kestrel::bench
