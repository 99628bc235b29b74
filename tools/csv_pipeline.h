// Chunks of CSV work made on worker threads and taken in order by the
// caller's thread: the way an export and an import use every processor.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/csv_rows.h"

namespace kestrel::csv {

/// How many threads a pass over so many chunks is worth: one a processor,
/// four at most, none for fewer than eight chunks. Not partsWorthFor's rule
/// (base/side_by_side.h): a pipeline's workers hand each chunk in order to
/// the one writing thread, two slots each, so a worker pays only with chunks
/// enough to stay ahead of the writer, and one worker alone not at all.
inline std::size_t threadsFor(std::uint64_t chunks) {
  static const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(chunks / 8, 1, std::min<std::size_t>(processors, 4));
}

/// Chunks made by worker threads, each chunk in one of two slots of its
/// worker, and taken in order by the caller's thread, which waits for each
/// chunk in turn; a worker waits for its slot to be taken before it makes
/// the chunk after next. Without any thread of its own, the caller makes
/// every chunk itself. A chunk is anything made in place again and again: the
/// rows of an export (RowPipeline), the records of a part of an import.
template <class Made>
class ChunkPipeline {
 public:
  using Make = std::function<void(std::uint32_t chunk, Made& out)>;

  ChunkPipeline(std::size_t workers, std::uint32_t chunks, const Make& make)
      : wanted_(workers), chunks_(chunks), make_(make) {}

  ~ChunkPipeline() {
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

  /// The next chunk, in order, the caller's until the next call; nullptr
  /// after the last. Throws what making a chunk threw.
  Made* next() {
    if (next_ == 0 && wanted_ > 1 && chunks_ > 1) {
      start();
    }
    if (taken_ != nullptr) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        taken_->made = false;
      }
      changed_.notify_all();
      taken_ = nullptr;
    }
    if (next_ == chunks_) {
      return nullptr;
    }
    const std::uint32_t chunk = next_++;
    if (workers_ == 0) {
      make_(chunk, own_);
      return &own_;
    }
    Slot& slot = slots_[chunk % slots_.size()];
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return slot.made || failure_; });
    if (failure_) {
      std::rethrow_exception(failure_);
    }
    taken_ = &slot;
    return &slot.chunk;
  }

  /// Hands each chunk's bytes to write, in order; stops when write answers
  /// false, and answers false then.
  bool run(const std::function<bool(std::string_view)>& write) {
    while (Made* made = next()) {
      if (!write(made->bytes())) {
        return false;
      }
    }
    return true;
  }

 private:
  // A slot a cache line of its own: its worker writes it record by record.
  struct alignas(64) Slot {
    Made chunk;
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
        make_(chunk, slot.chunk);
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
  std::uint32_t next_ = 0;  // the chunk the caller takes next
  Slot* taken_ = nullptr;   // the slot of the chunk the caller took last
  Made own_;                // the chunks, when the caller makes them all
  std::mutex mutex_;
  std::condition_variable changed_;
  bool go_ = false;    // the workers may begin
  bool stop_ = false;  // the workers end
  std::exception_ptr failure_;
};

/// Rows of CSV made in chunks side by side and handed on in order.
using RowPipeline = ChunkPipeline<RowBuffer>;

}  // namespace kestrel::csv
