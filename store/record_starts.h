// Where each record of a loaded file starts, with one mark bit each, in about
// a byte a record. The records go in groups of 256: a group keeps where its
// first record starts and, for each record after it, how far it starts from
// the one before (its length, one byte where every length in the group is
// below 256, else two, four or eight bytes each), and its 256 marks, unless
// they are all alike. A start is its group's first start plus the lengths
// before it, summed many at a time; a walk adds them as it goes. A record ends
// where the next one starts, so no end is kept.
//
// The groups lie in chunks of 256 KB that are never moved, a group never
// across two. Lists made apart (by the parts of a file loaded side by side)
// are joined by moving their chunks: the slots left free in the last group of
// the earlier list are skipped.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "store/packed_lengths.h"

namespace kestrel {

class RecordStarts {
 public:
  /// Adds the start of the next record, which lies at or after the last one.
  void push(std::uint64_t start, bool mark) {
    const std::size_t slot = slots_ & kSlotMask;
    if (slot == 0) {
      openGroup(start);
    } else {
      const std::uint64_t length = start - last_;
      if (width_ < 8 && (length >> (8 * width_)) != 0) {
        widen(length);
      }
      storeLength(open_ + kMarkBytes, width_, slot - 1, length);
    }
    if (mark) {
      open_[slot / 8] |= static_cast<std::uint8_t>(1u << (slot % 8));
    }
    last_ = start;
    ++size_;
    ++slots_;
  }

  /// Adds count records: the first starts at start, each next one where the
  /// one before ends, at ends[i] with its mark in the top bit (markBit).
  /// Returns where the last of them ends.
  /// The load's path: within a group of byte-wide lengths, a loop on locals
  /// alone (the byte stores would otherwise make the compiler reload every
  /// member each time); push, for a new group or a length that widens one.
  std::uint64_t pushEnds(std::uint64_t start, const std::uint64_t* ends, std::size_t count,
                         std::uint64_t markBit) {
    for (std::size_t i = 0; i < count;) {
      const std::size_t slot = slots_ & kSlotMask;
      if (slot != 0 && width_ == 1) {
        const std::size_t take = std::min(count - i, kGroupSize - slot);
        std::uint8_t* const marks = open_;
        std::uint8_t* const lengths = open_ + kMarkBytes;
        std::uint64_t last = last_;
        std::uint64_t word = 0;  // the marks of the 64 slots of at, added to marks when full
        const auto addWord = [&](std::size_t at) {
          for (std::size_t byte = 0; byte < 8; ++byte) {
            marks[at / 64 * 8 + byte] |= static_cast<std::uint8_t>(word >> (8 * byte));
          }
          word = 0;
        };
        std::size_t taken = 0;
        for (; taken < take && start - last <= 0xFF; ++taken) {
          const std::size_t at = slot + taken;
          const std::uint64_t end = ends[i + taken];
          lengths[at - 1] = static_cast<std::uint8_t>(start - last);
          word |= std::uint64_t{(end & markBit) != 0 ? 1u : 0u} << (at % 64);
          if (at % 64 == 63) {
            addWord(at);
          }
          last = start;
          start = end & ~markBit;
        }
        if (word != 0) {
          addWord(slot + taken - 1);
        }
        last_ = last;
        size_ += taken;
        slots_ += taken;
        i += taken;
        if (taken == take) {
          continue;
        }
      }
      push(start, (ends[i] & markBit) != 0);
      start = ends[i++] & ~markBit;
    }
    return start;
  }

  /// Adds the records of later, whose starts count from offset, after these;
  /// offset lies at or after the last start here.
  void append(RecordStarts&& later, std::uint64_t offset) {
    if (later.size_ == 0) {
      return;
    }
    if (const std::size_t used = slots_ & kSlotMask; used != 0) {
      skips_.push_back(Skip{size_, kGroupSize - used});
      slots_ += kGroupSize - used;
    }
    for (const Skip& skip : later.skips_) {
      skips_.push_back(Skip{skip.first + size_, skip.count});
    }
    // The groups are copied, each block of them let go once copied, so that
    // the join needs no more memory than the lists.
    const auto chunkBase = static_cast<std::uint32_t>(chunks_.size());
    for (std::size_t g = 0; g < later.groupCount_; ++g) {
      const Group& group = later.group(g);
      addGroup(Group{group.base + offset, group.chunk + chunkBase, group.at});
      if ((g + 1) % kGroupsPerBlock == 0 || g + 1 == later.groupCount_) {
        later.groupBlocks_[g / kGroupsPerBlock].reset();
      }
    }
    for (std::unique_ptr<std::uint8_t[]>& chunk : later.chunks_) {
      chunks_.push_back(std::move(chunk));
    }
    size_ += later.size_;
    slots_ += later.slots_;
    last_ = later.last_ + offset;
    used_ = later.used_;
    open_ = later.open_;
    width_ = later.width_;
    later.clear();
  }

  std::size_t size() const { return size_; }
  /// Whether any record is marked: a look at each group, not each record.
  bool anyMarked() const {
    for (std::size_t g = 0; g < groupCount_; ++g) {
      const Group& group = this->group(g);
      const std::uint8_t* const marks = bytesOf(group);
      if ((group.at & kAllMarked) != 0 ||
          ((group.at & kNoneMarked) == 0 &&
           std::any_of(marks, marks + kMarkBytes, [](std::uint8_t b) { return b != 0; }))) {
        return true;
      }
    }
    return false;
  }
  /// Where record k starts.
  std::uint64_t start(std::size_t k) const {
    const std::size_t slot = slotOf(k);
    const Group& group = this->group(slot >> kGroupBits);
    return group.base + sumLengths(lengthsOf(group), widthOf(group), slot & kSlotMask);
  }
  /// Calls visit(start, marked) for records first to last - 1 in order,
  /// adding the lengths as it goes instead of looking each start up.
  template <class Visit>
  void walk(std::size_t first, std::size_t last, Visit visit) const {
    if (first >= last) {
      return;
    }
    auto skip = std::upper_bound(skips_.begin(), skips_.end(), first,
                                 [](std::size_t k, const Skip& each) { return k < each.first; });
    std::size_t slot = slotOf(first);
    std::uint64_t start = this->start(first);
    const Group* group = &this->group(slot >> kGroupBits);
    const std::uint8_t* lengths = lengthsOf(*group);
    for (std::size_t k = first; k < last; ++k, ++slot) {
      if (skip != skips_.end() && skip->first == k) {
        slot += skip->count;
        ++skip;
      }
      const std::size_t at = slot & kSlotMask;
      if (at == 0) {
        group = &this->group(slot >> kGroupBits);
        lengths = lengthsOf(*group);
        start = group->base;
      } else if (k != first) {
        start += loadLength(lengths, widthOf(*group), at - 1);
      }
      visit(start, markOf(*group, at));
    }
  }
  /// Calls visit(start, end, marked) for records first to last - 1 in order,
  /// as walk does; the last record of the list ends at listEnd.
  template <class Visit>
  void walkRanges(std::size_t first, std::size_t last, std::uint64_t listEnd, Visit visit) const {
    // Each record is visited when the next one's start is known.
    const std::size_t walked = std::min(last + 1, size_);
    bool any = false;
    std::uint64_t begin = 0;
    bool mark = false;
    walk(first, walked, [&](std::uint64_t start, bool marked) {
      if (any) {
        visit(begin, start, mark);
      }
      any = true;
      begin = start;
      mark = marked;
    });
    if (any && walked == last) {
      visit(begin, listEnd, mark);
    }
  }
  /// Calls visit(start, end, marked) for records first to last - 1 in order
  /// as walkRanges does, but once for each run of unmarked records, from the
  /// first one's start to the last one's end: a group whose records are all
  /// unmarked is passed over whole, its lengths unread.
  template <class Visit>
  void walkJoined(std::size_t first, std::size_t last, std::uint64_t listEnd, Visit visit) const {
    bool open = false;  // a record, or a run of unmarked ones, begun at begin
    bool openMarked = false;
    std::uint64_t begin = 0;
    const auto startsAt = [&](std::uint64_t start, bool marked) {
      if (open && (openMarked || marked)) {
        visit(begin, start, openMarked);
        open = false;
      }
      if (!open) {
        open = true;
        openMarked = marked;
        begin = start;
      }
    };
    for (std::size_t k = first; k < last;) {
      const std::size_t slot = slotOf(k);
      const Group& group = this->group(slot >> kGroupBits);
      // The records of k's group from k on. A group that keeps no marks is
      // full, and slots skipped at a join follow only a group that keeps
      // them, which the walk steps over.
      const std::size_t groupEnd = std::min(last, k + (kGroupSize - (slot & kSlotMask)));
      if ((group.at & kNoneMarked) != 0) {
        startsAt((slot & kSlotMask) == 0 ? group.base : start(k), false);
      } else {
        walk(k, groupEnd, startsAt);
      }
      k = groupEnd;
    }
    if (open) {
      visit(begin, last < size_ ? start(last) : listEnd, openMarked);
    }
  }
  void clear() { *this = RecordStarts(); }

 private:
  static constexpr unsigned kGroupBits = 8;
  static constexpr std::size_t kGroupSize = std::size_t{1} << kGroupBits;
  static constexpr std::size_t kSlotMask = kGroupSize - 1;
  static constexpr std::size_t kMarkBytes = kGroupSize / 8;
  static constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
  static constexpr std::size_t kGroupsPerBlock = 4096;

  // A group: where its first record starts, and where its bytes lie (its
  // marks, then its lengths): in chunk, from at with its low four bits
  // cleared. Bits 0 and 1 of at give the width of its lengths (1 << bits
  // bytes each); bits 2 and 3 its marks: kept (0), or none or all marked
  // and not kept.
  struct Group {
    std::uint64_t base;
    std::uint32_t chunk;
    std::uint32_t at;
  };
  // Slots left free where a list was appended: from record first on, the
  // slots lie count further on.
  struct Skip {
    std::size_t first;
    std::size_t count;
  };

  // The groups lie in blocks of their own, so that a list that grows never
  // holds its groups twice while they are copied to a larger array.
  Group& group(std::size_t g) { return groupBlocks_[g / kGroupsPerBlock][g % kGroupsPerBlock]; }
  const Group& group(std::size_t g) const {
    return groupBlocks_[g / kGroupsPerBlock][g % kGroupsPerBlock];
  }
  void addGroup(const Group& added) {
    if (groupCount_ % kGroupsPerBlock == 0) {
      groupBlocks_.push_back(std::make_unique_for_overwrite<Group[]>(kGroupsPerBlock));
    }
    group(groupCount_++) = added;
  }

  static constexpr std::uint32_t kPlace = ~std::uint32_t{15};
  static constexpr std::uint32_t kNoneMarked = 1u << 2;
  static constexpr std::uint32_t kAllMarked = 2u << 2;

  static unsigned widthOf(const Group& group) { return 1u << (group.at & 3); }
  const std::uint8_t* bytesOf(const Group& group) const {
    return chunks_[group.chunk].get() + (group.at & kPlace);
  }
  const std::uint8_t* lengthsOf(const Group& group) const {
    return bytesOf(group) + ((group.at & (kNoneMarked | kAllMarked)) != 0 ? 0 : kMarkBytes);
  }
  bool markOf(const Group& group, std::size_t at) const {
    if ((group.at & (kNoneMarked | kAllMarked)) != 0) {
      return (group.at & kAllMarked) != 0;
    }
    return (bytesOf(group)[at / 8] >> (at % 8) & 1) != 0;
  }
  // The bytes of a group's lengths width bytes wide, and of the group with
  // its marks, kept multiples of sixteen so that every group starts aligned
  // and the low bits of at are free.
  static std::size_t lengthBytes(unsigned width) {
    return ((kGroupSize - 1) * width + 15) & ~std::size_t{15};
  }
  static std::size_t groupBytes(unsigned width) { return kMarkBytes + lengthBytes(width); }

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

  // Room for count bytes at the end of the last chunk, a new chunk when it
  // has too little; answers the chunk and where in it.
  std::pair<std::uint32_t, std::uint32_t> room(std::size_t count) {
    if (chunks_.empty() || used_ + count > kChunkBytes) {
      chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kChunkBytes));
      used_ = 0;
    }
    const auto at = static_cast<std::uint32_t>(used_);
    used_ += count;
    return {static_cast<std::uint32_t>(chunks_.size() - 1), at};
  }

  // Lets the last group, full, keep no marks where they are all alike; its
  // lengths move down over them, and the chunk's bytes after it are free.
  void closeGroup() {
    Group& group = this->group(groupCount_ - 1);
    const std::uint8_t* const marks = open_;
    const bool none = std::all_of(marks, marks + kMarkBytes, [](std::uint8_t b) { return b == 0; });
    const bool all =
        std::all_of(marks, marks + kMarkBytes, [](std::uint8_t b) { return b == 0xFF; });
    const std::uint32_t at = group.at & kPlace;
    if ((!none && !all) || group.chunk + 1 != chunks_.size() || at + groupBytes(width_) != used_) {
      return;
    }
    std::memmove(open_, open_ + kMarkBytes, lengthBytes(width_));
    used_ = at + lengthBytes(width_);
    group.at |= none ? kNoneMarked : kAllMarked;
  }

  // Starts a group at start, its lengths one byte wide until one is not.
  void openGroup(std::uint64_t start) {
    if (groupCount_ > 0) {
      closeGroup();
    }
    const auto [chunk, at] = room(groupBytes(1));
    addGroup(Group{start, chunk, at});
    open_ = chunks_[chunk].get() + at;
    std::memset(open_, 0, kMarkBytes);
    width_ = 1;
  }

  // Makes the open group's lengths wide enough for length: the group, the
  // last in its chunk, grows where it lies, or moves to a new chunk.
  void widen(std::uint64_t length) {
    const unsigned bits = length <= 0xFFFF ? 1 : length <= 0xFFFFFFFF ? 2 : 3;
    const unsigned width = 1u << bits;
    const std::size_t stored = (slots_ & kSlotMask) - 1;  // the lengths the group holds
    Group& group = this->group(groupCount_ - 1);
    const std::uint32_t at = group.at & kPlace;
    std::uint8_t* target = open_;
    used_ = at;
    if (const auto [chunk, newAt] = room(groupBytes(width)); chunk != group.chunk) {
      target = chunks_[chunk].get() + newAt;
      std::memcpy(target, open_, kMarkBytes);
      group.chunk = chunk;
      group.at = newAt;
    }
    // From the last length down, so that none is overwritten before it is read.
    for (std::size_t i = stored; i-- > 0;) {
      storeLength(target + kMarkBytes, width, i, loadLength(open_ + kMarkBytes, width_, i));
    }
    group.at = (group.at & kPlace) | bits;
    open_ = target;
    width_ = width;
  }

  std::vector<std::unique_ptr<Group[]>> groupBlocks_;
  std::size_t groupCount_ = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::vector<Skip> skips_;
  std::size_t used_ = 0;          // the bytes used of the last chunk
  std::uint8_t* open_ = nullptr;  // the bytes of the last group
  unsigned width_ = 1;            // of the last group's lengths
  std::uint64_t last_ = 0;        // the last start pushed
  std::size_t size_ = 0;
  std::size_t slots_ = 0;  // the records and the slots skipped
};

}  // namespace kestrel
