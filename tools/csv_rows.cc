#include "tools/csv_rows.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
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

// The records of a chunk: some 300 kB of rows for records of 80 bytes.
constexpr std::uint32_t kChunkRecords = 4096;

// How many threads a pass over the records is worth: one a processor, four
// at most, none for fewer than eight chunks of records.
std::size_t threadsFor(std::uint32_t records) {
  static const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  if (getenv("ONE"))
    return 1;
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

// Copies the size bytes at from to to, which has room for sixteen more;
// reads none of the text that ends at end past it.
inline void copyText(char* to, const char* from, std::size_t size, const char* end) {
  while (size >= kBlockBytes ||
         (size > 0 && end - from >= static_cast<std::ptrdiff_t>(kBlockBytes))) {
    std::memcpy(to, from, kBlockBytes);  // a whole block, the bytes past size as good as any
    const std::size_t step = std::min(size, kBlockBytes);
    to += step;
    from += step;
    size -= step;
  }
  copyShort(to, from, size);
}

// The length of the separator line at text, as a loaded file holds it
// (with CR LF or LF alone); 0 when there is none.
std::size_t separatorAt(const char* text, std::size_t left) {
  if (left >= 4 && std::memcmp(text, "\xC2\xAD\r\n", 4) == 0) {
    return 4;
  }
  return left >= 3 && std::memcmp(text, "\xC2\xAD\n", 3) == 0 ? 3 : 0;
}

// Writes the rows of records whose field lines follow one another in memory,
// each record's separator line between them, at out, which has room for
// three times their bytes, width and two blocks more for each; returns the
// end of the rows and sets widest to the most fields of a record. The stops
// of up to 64 bytes are found at once and taken one by one, so that no field
// waits for the scan of the one before it.
char* writeRows(std::string_view lines, std::size_t width, char delimiter, const CsvStops& stops,
                char* out, std::size_t& widest) {
  const char* const text = lines.data();
  const std::size_t size = lines.size();
  const char* const end = text + size;
  std::size_t count = 0;   // the fields of the row being written
  bool lastEmpty = false;  // whether its last field is empty
  std::size_t from = 0;    // where the field being written begins in lines
  char* field = out;       // and in the rows
  const auto endRowHere = [&] {
    out -= count > 0 ? 1 : 0;  // the delimiter after the last field
    widest = std::max(widest, count);
    out = endRow(out, count, lastEmpty, width, delimiter);
    count = 0;
    field = out;
  };
  // A separator line, or several, at from ends a row each.
  const auto endRowsAtFrom = [&] {
    for (std::size_t separator; (separator = separatorAt(text + from, size - from)) > 0;) {
      endRowHere();
      from += separator;
    }
  };
  const auto endField = [&](std::size_t next) {
    lastEmpty = out == field;
    ++count;
    *out++ = delimiter;  // taken back after a row's last field
    field = out;
    from = next;
    endRowsAtFrom();
  };
  endRowsAtFrom();
  const bool byBlocks = size >= kBlockBytes;
  for (std::size_t base = 0; base < size; base += 64) {
    std::uint64_t bits = byBlocks ? stops.stopBits(lines, base) : 0;
    if (!byBlocks) {
      for (std::size_t i = base; i < size && i < base + 64; ++i) {
        bits |= std::uint64_t{stops.isStop(text[i])} << (i - base);
      }
    }
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(bits));
      if (at < from) {
        continue;  // the LF of a CR LF, a separator line, or inside a field already quoted
      }
      copyText(out, text + from, at - from, end);
      out += at - from;
      if (text[at] == '\r' && at + 1 < size && text[at + 1] == '\n') {
        endField(at + 2);
      } else if (text[at] == '\n') {
        endField(at + 1);
      } else {
        // A delimiter, a quote or a CR of its own: the field goes quoted.
        const char* lineFeed = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
        lineFeed = lineFeed == nullptr ? end : lineFeed;
        const char* textEnd =
            lineFeed > text + from && lineFeed[-1] == '\r' ? lineFeed - 1 : lineFeed;
        out = writeQuoted(std::string_view(text + from, textEnd - (text + from)), field);
        endField(std::min(size, static_cast<std::size_t>(lineFeed - text) + 1));
      }
    }
  }
  if (from < size) {
    // A last line without its line end.
    copyText(out, text + from, size - from, end);
    out += size - from;
    endField(size);
  }
  endRowHere();
  return out;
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
  // A slot a cache line of its own: its worker writes it record by record.
  struct alignas(64) Slot {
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
    std::size_t width = widths[part];  // here, not in widths, which the parts share a line of
    for (std::uint32_t r = first; r < last; ++r) {
      width = std::max(width, lineFeeds(records.fieldLines(r)));
    }
    widths[part] = width;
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
  std::size_t widest = 0;
  for (std::uint32_t r = first; r < last;) {
    // The records that follow this one in memory, each after the separator
    // line of the one before, as a loaded file holds them, are written in one go.
    const std::string_view lines = records.fieldLines(r);
    const char* const start = lines.data();
    const char* spanEnd = start + lines.size();
    std::size_t rows = 1;
    for (++r; r < last; ++r, ++rows) {
      const std::string_view next = records.fieldLines(r);
      const auto gap = static_cast<std::size_t>(next.data() - spanEnd);
      if (next.data() < spanEnd || gap > 4 || separatorAt(spanEnd, gap) != gap || gap == 0) {
        break;
      }
      spanEnd = next.data() + next.size();
    }
    const std::string_view span(start, static_cast<std::size_t>(spanEnd - start));
    // Quotes at most double a field's bytes and add two.
    char* const at = out.room(3 * span.size() + rows * (width + 8) + 2 * kBlockBytes);
    out.madeUpTo(writeRows(span, width, delimiter, stops, at, widest));
  }
  if (widest > width) {
    throw WiderRecord();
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
