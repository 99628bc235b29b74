// A line that says how far a long piece of work is. The work moves a
// counter on; a thread of the line's own looks at it a few times a second
// and, once the work has taken longer than a first wait, shows the line's
// text anew each time, in place of the last (the terminal's side makes it
// one row: terminal/progress_row.h). At the end the line is erased, so
// that what is written next stands as it would have. Work that ends within
// the first wait shows nothing at all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kestrel {

class ProgressLine {
 public:
  using Text = std::function<std::string()>;  // the line's text now
  // Shows the text on the terminal at once, in place of the last; the
  // empty text erases the line.
  using Write = std::function<void(std::string_view)>;

  static constexpr std::chrono::milliseconds kFirstWait{500};
  static constexpr std::chrono::milliseconds kEvery{250};

  /// Starts looking; write may be empty, for no terminal: then nothing runs.
  ProgressLine(Text text, Write write, std::chrono::milliseconds firstWait = kFirstWait)
      : text_(std::move(text)), write_(std::move(write)) {
    if (write_) {
      thread_ = std::thread([this, firstWait] { run(firstWait); });
    }
  }
  /// Stops looking and erases the line, if it was shown.
  ~ProgressLine() { finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void finish() {
    if (!thread_.joinable()) {
      return;
    }
    {
      std::lock_guard<std::mutex> hold(mutex_);
      done_ = true;
    }
    woken_.notify_all();
    thread_.join();
    if (shown_) {
      write_("");
    }
  }

 private:
  void run(std::chrono::milliseconds firstWait) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (woken_.wait_for(hold, firstWait, [this] { return done_; })) {
      return;
    }
    do {
      write_(text_());
      shown_ = true;
    } while (!woken_.wait_for(hold, kEvery, [this] { return done_; }));
  }

  Text text_;
  Write write_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool done_ = false;
  bool shown_ = false;  // written by the thread, read once it is joined
  std::thread thread_;
};

/// A count with a comma between each three digits: "1,203,114".
inline std::string withThousands(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (at > 0 && (digits.size() - at) % 3 == 0) {
      grouped.push_back(',');
    }
    grouped.push_back(digits[at]);
  }
  return grouped;
}

/// So many bytes as "1.9 GB", "310 MB", "12 kB" or "512 bytes".
inline std::string byteSize(std::uint64_t bytes) {
  const auto tenths = [](std::uint64_t value, std::uint64_t unit) {
    const std::uint64_t scaled = (value * 10 + unit / 2) / unit;
    return std::to_string(scaled / 10) + "." + std::to_string(scaled % 10);
  };
  if (bytes >= 1'000'000'000) {
    return tenths(bytes, 1'000'000'000) + " GB";
  }
  if (bytes >= 1'000'000) {
    return std::to_string((bytes + 500'000) / 1'000'000) + " MB";
  }
  if (bytes >= 1'000) {
    return std::to_string((bytes + 500) / 1'000) + " kB";
  }
  return std::to_string(bytes) + " bytes";
}

/// How far so many bytes of a total are, in the total's unit: "1.9 of 4.6
/// GB", "12 of 310 MB"; the bytes alone when the total is not known or passed.
inline std::string byteProgress(std::uint64_t done, std::uint64_t total) {
  if (total == 0 || done > total) {
    return byteSize(done);
  }
  const std::string whole = byteSize(total);
  const std::size_t space = whole.find(' ');
  const std::string unit = whole.substr(space);
  const std::uint64_t scale = unit == " GB"   ? 1'000'000'000
                              : unit == " MB" ? 1'000'000
                              : unit == " kB" ? 1'000
                                              : 1;
  std::string part;
  if (scale == 1'000'000'000) {
    const std::uint64_t tenths = (done * 10 + scale / 2) / scale;
    part = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  } else {
    part = std::to_string((done + scale / 2) / scale);
  }
  return part + " of " + whole;
}

}  // namespace kestrel
