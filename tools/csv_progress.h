// How far an import or an export is: counters that the work moves on a
// chunk at a time, as it already hands its bytes on, and the text of the line
// that a terminal shows of them (base/progress_line.h).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/progress_line.h"

namespace kestrel::csv {

/// Moved on by the work's thread or threads, read by the progress line's.
struct Progress {
  std::atomic<std::uint64_t> bytes{0};    // of the file gone through
  std::atomic<std::uint64_t> total{0};    // the file's size; 0 when not known (a pipe)
  std::atomic<std::uint64_t> records{0};  // read or written so far
  /// When not 0, every record is known before the first is written (a loaded
  /// record file): the bytes gone through are then the share of total that
  /// the records written are of these.
  std::atomic<std::uint64_t> allRecords{0};

  /// Begins again from nothing, the total kept: the work is done anew.
  void restart() {
    bytes = 0;
    records = 0;
    allRecords = 0;
  }
};

/// A time still to wait, as the user reads it: "40 s", "12 min", "2 h 5 min".
inline std::string timeLeftText(std::uint64_t seconds) {
  if (seconds < 60) {
    return std::to_string(seconds) + " s";
  }
  const std::uint64_t minutes = (seconds + 30) / 60;
  if (minutes < 60) {
    return std::to_string(minutes) + " min";
  }
  return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

/// "Importing in.csv: 1.9 of 4.6 GB, 1,203,114 records, 40 s left": the
/// bytes alone when the total is not known, and the time left only when it
/// is and some bytes are gone through, at the rate of the time taken so far.
inline std::string progressText(std::string_view doing, std::string_view name,
                                const Progress& progress,
                                std::chrono::steady_clock::duration taken) {
  const std::uint64_t total = progress.total;
  const std::uint64_t records = progress.records;
  const std::uint64_t all = progress.allRecords;
  std::uint64_t bytes = progress.bytes;
  if (all > 0 && total > 0) {
    bytes = static_cast<std::uint64_t>(static_cast<double>(total) *
                                       static_cast<double>(std::min(records, all)) /
                                       static_cast<double>(all));
  }
  std::string text = std::string(doing) + " " + std::string(name) + ": " +
                     byteProgress(bytes, total) + ", " + withThousands(records) +
                     (records == 1 ? " record" : " records");
  if (total > 0 && bytes > 0 && bytes < total) {
    const double seconds = std::chrono::duration<double>(taken).count();
    const double left = seconds * static_cast<double>(total - bytes) / static_cast<double>(bytes);
    text += ", " + timeLeftText(static_cast<std::uint64_t>(left + 0.5)) + " left";
  }
  return text;
}

/// The progress line of a run: nothing runs without write (no terminal).
/// The work is shown once it passes a second.
inline ProgressLine progressLine(std::string_view doing, std::string name, const Progress& progress,
                                 ProgressLine::Write write) {
  const auto begun = std::chrono::steady_clock::now();
  return ProgressLine(
      [doing, name = std::move(name), &progress, begun] {
        return progressText(doing, name, progress, std::chrono::steady_clock::now() - begun);
      },
      std::move(write), std::chrono::seconds(1));
}

}  // namespace kestrel::csv
