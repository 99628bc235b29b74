#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace kestrel::bench {

namespace {

// "1,000,000": record counts as the README writes them.
std::string grouped(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      text.push_back(',');
    }
    text.push_back(digits[i]);
  }
  return text;
}

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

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

std::string times(double ratio) {
  return formatted(ratio >= 10 ? "%.0f ×" : "%.1f ×", ratio);
}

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

void printSize(std::ostream& out, const SizeResult& size, const SizeResult* before) {
  out << "\n"
      << grouped(size.records) << " records, record file " << megabytes(size.recordFileBytes)
      << ":\n\n";
  out << "| operation | program | anchor (same run) | anchor time | ratio |";
  if (before != nullptr) {
    out << " growth from " << grouped(before->records) << " |";
  }
  out << "\n|---|---|---|---|---|" << (before != nullptr ? "---|" : "") << "\n";
  for (std::size_t i = 0; i < std::size(kOperations); ++i) {
    out << "| " << operationName(kOperations[i]) << " | " << duration(size.program[i]) << " | "
        << anchorName(kOperations[i]) << " | " << duration(size.anchor[i]) << " | "
        << times(size.program[i] / size.anchor[i]) << " |";
    if (before != nullptr) {
      out << " " << times(size.program[i] / before->program[i]) << " |";
    }
    out << "\n";
  }
  out << "| peak resident memory | " << megabytes(size.peakBytes) << " | the record file | "
      << megabytes(size.recordFileBytes) << " | "
      << times(static_cast<double>(size.peakBytes) / static_cast<double>(size.recordFileBytes))
      << " |";
  if (before != nullptr) {
    out << " "
        << times(static_cast<double>(size.peakBytes) / static_cast<double>(before->peakBytes))
        << " |";
  }
  out << "\n";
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

void printReport(std::ostream& out, const std::vector<SizeResult>& sizes) {
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    printSize(out, sizes[i], i > 0 ? &sizes[i - 1] : nullptr);
  }
}

}  // namespace kestrel::bench
