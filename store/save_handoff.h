// The hand-over of a save's batches of pieces from the thread that makes
// them to the one that writes them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

// Hands batches from the thread that makes them to the one that writes them:
// a batch is left once the one before it is written, so that the next one
// is made while one is written, in the maker's other buffer.
class Handoff {
 public:
  // The maker's side; false once the writer has stopped.
  bool give(const std::vector<std::string_view>& pieces) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return (!waiting_ && !writing_) || stopped_; });
    if (stopped_) {
      return false;
    }
    batch_ = pieces;
    waiting_ = true;
    changed_.notify_all();
    return true;
  }
  // The maker's side: no batch comes after.
  void finish() {
    update([&] { finished_ = true; });
  }
  // The writer's side: the next batch, valid until done; nullptr after the last.
  const std::vector<std::string_view>* take() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ || finished_; });
    if (!waiting_) {
      return nullptr;
    }
    writing_ = std::exchange(waiting_, false);
    current_ = std::move(batch_);
    changed_.notify_all();
    return &current_;
  }
  // The writer's side: the batch taken is written, or failed to be, in
  // which case no batch comes after it (in the same step, so that none is
  // left in between).
  void done(bool written) {
    update([&] {
      writing_ = false;
      stopped_ = stopped_ || !written;
    });
  }
  void stop() {
    update([&] { stopped_ = true; });
  }

 private:
  template <class Change>
  void update(Change change) {
    const std::lock_guard<std::mutex> lock(mutex_);
    change();
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string_view> batch_;    // left by the maker, not taken yet
  std::vector<std::string_view> current_;  // being written
  bool waiting_ = false;
  bool writing_ = false;
  bool finished_ = false;
  bool stopped_ = false;
};

}  // namespace kestrel
