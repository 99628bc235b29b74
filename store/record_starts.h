// Where each record of a loaded file starts, with one mark bit each, in four
// bytes a record: a base for each block of 65,536 slots and 31-bit distances
// from it. A record ends where the next one starts, so no end is kept. Where
// a block spans 2 GB or more (records of 32 KB on average), the whole list
// keeps eight bytes a record instead. Lists made apart (by the parts of a
// file loaded side by side) are joined by moving their blocks: the slots left
// free in the last block of the earlier list are skipped.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kestrel {

class RecordStarts {
 public:
  /// Adds the start of the next record, which lies at or after the last one.
  void push(std::uint64_t start, bool mark) {
    if (wide_.empty()) {
      const std::size_t slot = slots_ & kSlotMask;
      if (slot == 0) {
        bases_.push_back(start);
        chunks_.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(kSlotMask + 1));
      }
      const std::uint64_t distance = start - bases_.back();
      if (distance < kMark) {
        chunks_.back()[slot] = static_cast<std::uint32_t>(distance) | (mark ? kMark : 0);
        ++size_;
        ++slots_;
        return;
      }
      widen();
    }
    wide_.push_back(start | (mark ? kWideMark : 0));
    ++size_;
  }

  /// Adds count records: the first starts at start, each next one where the
  /// one before ends, at ends[i] with its mark in the top bit (markBit).
  /// Returns where the last of them ends.
  std::uint64_t pushEnds(std::uint64_t start, const std::uint64_t* ends, std::size_t count,
                         std::uint64_t markBit) {
    while (count > 0) {
      const std::size_t slot = slots_ & kSlotMask;
      if (!wide_.empty() || slot == 0) {
        // A new block, or the wide list: one at a time.
        push(start, (ends[0] & markBit) != 0);
        start = ends[0] & ~markBit;
        ++ends;
        --count;
        continue;
      }
      const std::size_t taken = std::min(count, kSlotMask + 1 - slot);
      const std::uint64_t base = bases_.back();
      // The starts rise, so the last one is the farthest from the base.
      const std::uint64_t last = taken > 1 ? ends[taken - 2] & ~markBit : start;
      if (last - base >= kMark) {
        push(start, (ends[0] & markBit) != 0);  // widens the list
        start = ends[0] & ~markBit;
        ++ends;
        --count;
        continue;
      }
      std::uint32_t* const out = chunks_.back().get() + slot;
      for (std::size_t i = 0; i < taken; ++i) {
        out[i] = static_cast<std::uint32_t>(start - base) | ((ends[i] & markBit) != 0 ? kMark : 0);
        start = ends[i] & ~markBit;
      }
      size_ += taken;
      slots_ += taken;
      ends += taken;
      count -= taken;
    }
    return start;
  }

  /// Adds the records of later, whose starts count from offset, after these;
  /// offset lies at or after the last start here.
  void append(RecordStarts&& later, std::uint64_t offset) {
    if (!wide_.empty() || !later.wide_.empty() || !later.skips_.empty()) {
      // Record by record: the wide list has no blocks to move.
      for (std::size_t k = 0; k < later.size_; ++k) {
        push(later.start(k) + offset, later.marked(k));
      }
      return;
    }
    if (later.size_ == 0) {
      return;
    }
    if (const std::size_t used = slots_ & kSlotMask; used != 0) {
      skips_.push_back(Skip{size_, kSlotMask + 1 - used});
      slots_ += kSlotMask + 1 - used;
    }
    for (std::size_t block = 0; block < later.bases_.size(); ++block) {
      bases_.push_back(later.bases_[block] + offset);
      chunks_.push_back(std::move(later.chunks_[block]));
    }
    size_ += later.size_;
    slots_ += later.slots_;
    later.clear();
  }

  std::size_t size() const { return size_; }
  /// Where record k starts.
  std::uint64_t start(std::size_t k) const {
    if (!wide_.empty()) {
      return wide_[k] & ~kWideMark;
    }
    const std::size_t slot = slotOf(k);
    return bases_[slot >> kBlockBits] + (chunks_[slot >> kBlockBits][slot & kSlotMask] & ~kMark);
  }
  /// Whether record k was pushed with its mark.
  bool marked(std::size_t k) const {
    if (!wide_.empty()) {
      return (wide_[k] & kWideMark) != 0;
    }
    const std::size_t slot = slotOf(k);
    return (chunks_[slot >> kBlockBits][slot & kSlotMask] & kMark) != 0;
  }
  /// Calls visit(start) for records first to last - 1 in order, without
  /// looking each up.
  template <class Visit>
  void walk(std::size_t first, std::size_t last, Visit visit) const {
    if (!wide_.empty()) {
      for (std::size_t k = first; k < last; ++k) {
        visit(wide_[k] & ~kWideMark);
      }
      return;
    }
    auto skip = std::upper_bound(skips_.begin(), skips_.end(), first,
                                 [](std::size_t k, const Skip& each) { return k < each.first; });
    std::size_t slot = slotOf(first);
    for (std::size_t k = first; k < last; ++k, ++slot) {
      if (skip != skips_.end() && skip->first == k) {
        slot += skip->count;
        ++skip;
      }
      visit(bases_[slot >> kBlockBits] + (chunks_[slot >> kBlockBits][slot & kSlotMask] & ~kMark));
    }
  }
  void clear() { *this = RecordStarts(); }

 private:
  static constexpr unsigned kBlockBits = 16;
  static constexpr std::size_t kSlotMask = (std::size_t{1} << kBlockBits) - 1;
  static constexpr std::uint32_t kMark = std::uint32_t{1} << 31;
  static constexpr std::uint64_t kWideMark = std::uint64_t{1} << 63;

  // Slots left free where a list was appended: from record first on, the
  // slots lie count further on.
  struct Skip {
    std::size_t first;
    std::size_t count;
  };

  std::size_t slotOf(std::size_t k) const {
    std::size_t slot = k;
    for (const Skip& skip : skips_) {
      if (k < skip.first) {
        break;
      }
      slot += skip.count;
    }
    return slot;
  }

  // Moves every start to the wide list, leaving the blocks empty.
  void widen() {
    std::vector<std::uint64_t> wide;
    wide.reserve(size_ * 2);
    for (std::size_t k = 0; k < size_; ++k) {
      wide.push_back(start(k) | (marked(k) ? kWideMark : 0));
    }
    std::vector<std::uint64_t>().swap(bases_);
    std::vector<std::unique_ptr<std::uint32_t[]>>().swap(chunks_);
    skips_.clear();
    wide_ = std::move(wide);
  }

  std::vector<std::uint64_t> bases_;
  std::vector<std::unique_ptr<std::uint32_t[]>> chunks_;
  std::vector<Skip> skips_;
  std::vector<std::uint64_t> wide_;  // used instead of the blocks once not empty
  std::size_t size_ = 0;
  std::size_t slots_ = 0;  // the records and the slots skipped
};

}  // namespace kestrel
