#include "tools/csv_rows.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/side_by_side.h"
#include "tools/csv.h"
#include "tools/csv_scan.h"

namespace kestrel::csv {

namespace {

// The records of a chunk: some 700 kB of rows for records of 80 bytes.
constexpr std::uint32_t kChunkRecords = 8192;

// How many threads a pass over the records is worth: one a processor, four
// at most, none for fewer than eight chunks of records.
std::size_t threadsFor(std::uint32_t records) {
  static const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(records / (8 * kChunkRecords), 1,
                                 std::min<std::size_t>(processors, 4));
}

// Writes the field text at out quoted, its quotes doubled; returns the end.
char* writeQuoted(std::string_view text, char* out) {
  *out++ = '"';
  for (const char c : text) {
    if (c == '"') {
      *out++ = '"';
    }
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

// Writes the row of a record's field lines at out, which has room for twice
// their bytes, width and two blocks more; returns the end of the row.
char* writeRow(std::string_view lines, std::size_t width, char delimiter, const CsvStops& stops,
               char* out) {
  const char* data = lines.data();
  const char* const end = data + lines.size();
  std::size_t count = 0;
  bool lastEmpty = false;
  while (data < end) {
    if (count > 0) {
      *out++ = delimiter;
    }
    char* const field = out;
    const char* const text = data;
    data = stops.copyUpToStop(data, end, out);
    // Every field line ends in a line feed, after a CR or not.
    if (data == end) {
      lastEmpty = out == field;
      ++count;
      break;
    }
    if (data[0] == '\r' && data + 1 < end && data[1] == '\n') {
      data += 2;
    } else if (data[0] == '\n') {
      data += 1;
    } else {
      // A delimiter, a quote or a CR of its own in the field: quoted.
      const char* lineFeed = static_cast<const char*>(std::memchr(data, '\n', end - data));
      lineFeed = lineFeed == nullptr ? end : lineFeed;
      const char* textEnd = lineFeed > text && lineFeed[-1] == '\r' ? lineFeed - 1 : lineFeed;
      out = writeQuoted(std::string_view(text, textEnd - text), field);
      data = lineFeed + 1;
    }
    lastEmpty = out == field;
    ++count;
  }
  return endRow(out, count, lastEmpty, width, delimiter);
}

// Chunks of rows made by worker threads, each chunk in one of two slots of
// its worker, and handed on in order by the caller's thread, which waits for
// each chunk in turn; a worker waits for its slot to be handed on before it
// makes the chunk after next. Without any thread of its own, the caller
// makes every chunk itself.
class RowPipeline {
 public:
  using Make = std::function<void(std::uint32_t chunk, RowBuffer& out)>;

  RowPipeline(std::size_t workers, std::uint32_t chunks, const Make& make)
      : wanted_(workers), chunks_(chunks), make_(make) {}

  ~RowPipeline() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      go_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : threads_) {
      worker.join();
    }
  }

  bool run(const std::function<bool(std::string_view)>& write) {
    if (wanted_ > 1 && chunks_ > 1) {
      start();
    }
    if (workers_ == 0) {
      RowBuffer rows;
      for (std::uint32_t chunk = 0; chunk < chunks_; ++chunk) {
        make_(chunk, rows);
        if (!write(rows.bytes())) {
          return false;
        }
      }
      return true;
    }
    for (std::uint32_t chunk = 0; chunk < chunks_; ++chunk) {
      Slot& slot = slots_[chunk % slots_.size()];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return slot.made || failure_; });
        if (failure_) {
          std::rethrow_exception(failure_);
        }
      }
      const bool written = write(slot.rows.bytes());
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        slot.made = false;
        stop_ = !written;
      }
      changed_.notify_all();
      if (!written) {
        return false;
      }
    }
    return true;
  }

 private:
  struct Slot {
    RowBuffer rows;
    bool made = false;
  };

  // Starts the workers; as many as the system gives, none when it gives one.
  void start() {
    for (std::size_t i = 0; i < wanted_; ++i) {
      try {
        threads_.emplace_back([this, i] { work(i); });
      } catch (const std::system_error&) {
        break;
      }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (threads_.size() < 2) {
      stop_ = true;  // a single worker would only stand in for the caller
    } else {
      workers_ = threads_.size();
      slots_.resize(2 * workers_);
    }
    go_ = true;
    changed_.notify_all();
  }

  void work(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return go_; });
    if (stop_) {
      return;
    }
    for (std::uint32_t chunk = static_cast<std::uint32_t>(index); chunk < chunks_;
         chunk += static_cast<std::uint32_t>(workers_)) {
      Slot& slot = slots_[chunk % slots_.size()];
      changed_.wait(lock, [&] { return !slot.made || stop_; });
      if (stop_) {
        return;
      }
      lock.unlock();
      try {
        make_(chunk, slot.rows);
      } catch (...) {
        lock.lock();
        failure_ = std::current_exception();
        stop_ = true;
        changed_.notify_all();
        return;
      }
      lock.lock();
      slot.made = true;
      changed_.notify_all();
    }
  }

  std::size_t wanted_;
  std::uint32_t chunks_;
  Make make_;
  std::vector<std::thread> threads_;
  std::size_t workers_ = 0;  // the workers that make chunks: none, or two and more
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool go_ = false;    // the workers may begin
  bool stop_ = false;  // the workers end
  std::exception_ptr failure_;
};

}  // namespace

std::size_t rowWidth(const RecordTable& records, std::size_t columns) {
  const std::uint32_t size = records.size();
  const std::size_t parts = threadsFor(size);
  std::vector<std::size_t> widths(parts, std::max<std::size_t>(columns, 1));
  sideBySide(parts, [&](std::size_t part) {
    const auto first = static_cast<std::uint32_t>(std::uint64_t{size} * part / parts);
    const auto last = static_cast<std::uint32_t>(std::uint64_t{size} * (part + 1) / parts);
    for (std::uint32_t r = first; r < last; ++r) {
      widths[part] = std::max(widths[part], lineFeeds(records.fieldLines(r)));
    }
  });
  return *std::max_element(widths.begin(), widths.end());
}

char* endRow(char* out, std::size_t count, bool lastEmpty, std::size_t width, char delimiter) {
  if (width == 1 && (count == 0 || lastEmpty)) {
    *out++ = '"';
    *out++ = '"';
  }
  for (std::size_t i = std::max<std::size_t>(count, 1); i < width; ++i) {
    *out++ = delimiter;
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

void appendRows(const RecordTable& records, std::uint32_t first, std::uint32_t last,
                std::size_t width, char delimiter, RowBuffer& out) {
  const CsvStops stops(delimiter);
  for (std::uint32_t r = first; r < last; ++r) {
    const std::string_view lines = records.fieldLines(r);
    // Quotes at most double a field's bytes and add two.
    char* const row = out.room(3 * lines.size() + width + 8 + 2 * kBlockBytes);
    out.madeUpTo(writeRow(lines, width, delimiter, stops, row));
  }
}

bool writeRows(const RecordTable& records, std::size_t width, char delimiter,
               const std::function<bool(std::string_view rows)>& write) {
  const std::uint32_t size = records.size();
  const std::uint32_t chunks = (size + kChunkRecords - 1) / kChunkRecords;
  const auto chunkRows = [&](std::uint32_t chunk, RowBuffer& out) {
    out.clear();
    appendRows(records, chunk * kChunkRecords, std::min(size, (chunk + 1) * kChunkRecords), width,
               delimiter, out);
  };
  RowPipeline pipeline(threadsFor(size), chunks, chunkRows);
  return pipeline.run(write);
}

}  // namespace kestrel::csv
