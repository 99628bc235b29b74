// Finding the records of a record file whose lines all end alike, in one pass
// over its bytes, sixty-four at a time: every line end is checked to be of the
// one kind, and the separator lines are found from four masks of the block
// (CR, LF and the separator's two bytes), without looking at a byte twice.
// Kernels that build the masks with wider vectors are picked at run time
// where the processor has them; every kernel gives the same answers.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/byte_scan.h"

namespace kestrel {

/// How every line of a file ends.
enum class LineEnds : std::uint8_t { kCrLf, kLf };

/// The masks of sixty-four bytes, bit k for byte k.
struct BlockMasks {
  std::uint64_t returns;
  std::uint64_t feeds;
  std::uint64_t hyphens;  // the separator's second byte (kSeparatorTrail)
  std::uint64_t leads;    // the separator's first byte (kSeparatorLead)
  std::uint64_t high;     // every byte from 128 up
};

/// Where a pass stands: small enough for a kernel to hold in registers.
struct ScanCursor {
  /// Where the next block of sixty-four bytes starts.
  std::size_t at = 0;
  /// The masks of the block before. Before the first block the byte just
  /// before the file counts as a line feed, so that a separator line may
  /// open the file.
  BlockMasks before{0, std::uint64_t{1} << 63, 0, 0, 0};
  /// The lines of the open record so far: line ends since the last separator line's.
  std::uint64_t openLines = 0;
  /// How many of the separator's first and second bytes there were before at.
  std::uint64_t leadCount = 0;
  std::uint64_t hyphenCount = 0;
};

/// The state of one pass over a file, kept between calls of a kernel.
struct LineScan {
  const char* data = nullptr;
  std::size_t size = 0;
  LineEnds lineEnds = LineEnds::kCrLf;
  /// A record with fewer lines than this is marked short.
  std::uint32_t columnCount = 0;
  ScanCursor cursor;
  /// Bit b set when a byte b from 128 up other than the separator's two was met.
  std::uint64_t highBytes[4] = {0, 0, 0, 0};
  /// Set when a line end of another kind was met; the pass is then over.
  bool broken = false;
  /// Set while more bytes are to come after size: a kernel then stops where
  /// fewer than sixty-four are left, and takes no last block.
  bool more = false;
  /// Set when every byte has been taken.
  bool finished = false;
};

/// The mark of a record with fewer lines than the column count, in the
/// value a kernel writes for the record's end.
inline constexpr std::uint64_t kShortRecord = std::uint64_t{1} << 63;
/// The most records a block can end: a separator line takes three bytes or more.
inline constexpr std::size_t kMostEndsPerBlock = 64 / 3 + 1;

/// Goes on with the pass at scan.cursor.at. For each separator line found, writes
/// to ends the position just after it, with kShortRecord set when the record
/// it ends has fewer lines than the column count. Stops when the pass is over
/// (finished or broken), when fewer than kMostEndsPerBlock places of room
/// are left, or, while more bytes are to come, when fewer than sixty-four
/// are left; returns the number of ends written.
using LineKernel = std::size_t (*)(LineScan& scan, std::uint64_t* ends, std::size_t room);

struct NamedLineKernel {
  const char* name;
  LineKernel kernel;
};

/// The kernels this processor can run, the fastest first.
std::vector<NamedLineKernel> lineKernels();
/// The kernel that builds its masks eight bytes at a time, without vectors.
std::size_t scanLinesByWords(LineScan& scan, std::uint64_t* ends, std::size_t room);

/// Sets the bits of highBytes for the bytes of the block at at that are marked.
void noteHighBytes(LineScan& scan, std::size_t at, std::uint64_t marks);

/// The separator lines of a block, each marked at its line end (the CR of a
/// CR LF); false when the block holds a line end of the other kind.
[[gnu::always_inline]] inline bool findSeparators(const ScanCursor& cursor, const BlockMasks& block,
                                                  bool crlf, std::uint64_t& separators) {
  const BlockMasks& before = cursor.before;
  // With CR LF, every CR is followed by a LF and every LF follows a CR; with
  // LF alone, no CR at all.
  if (crlf ? ((block.returns << 1) | (before.returns >> 63)) != block.feeds : block.returns != 0) {
    return false;
  }
  // A separator line, marked at its line end m: its second byte at m - 1, its
  // first at m - 2 and a line feed (or the start of the file) at m - 3.
  separators =
      (crlf ? block.returns : block.feeds) & ((block.hyphens << 1) | (before.hyphens >> 63)) &
      ((block.leads << 2) | (before.leads >> 62)) & ((block.feeds << 3) | (before.feeds >> 61));
  return true;
}

/// The line ends of a block: one bit a line, at its CR or its LF.
[[gnu::always_inline]] inline std::uint64_t lineEndsOf(const BlockMasks& block, bool crlf) {
  return crlf ? block.returns : block.feeds;
}

/// Which separators of a block end a short record. The separators are given
/// by rank among the block's line ends (bit r: the r-th line end is a
/// separator line's); so is the answer. Moves the open record's line count on
/// past the block.
[[gnu::always_inline]] inline std::uint64_t shortRanks(ScanCursor& cursor, std::uint64_t ranks,
                                                       std::uint64_t lineEnds,
                                                       std::uint32_t columnCount) {
  // A record is short when the separator before its own lies columnCount
  // line ends back or nearer: near holds the ranks within that reach of a
  // separator, spread out by doubling.
  std::uint64_t near = 0;
  if (columnCount > 0) {
    const unsigned reach = std::min<std::uint32_t>(columnCount, 64);
    near = ranks << 1;
    for (unsigned covered = 1; covered < reach;) {
      const unsigned step = std::min(covered, reach - covered);
      near |= near << step;
      covered += step;
    }
    // The separator before the block lies openLines + 1 line ends before
    // its first line end.
    if (cursor.openLines < columnCount) {
      const std::uint64_t within = columnCount - cursor.openLines;
      near |= within >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << within) - 1;
    }
  }
  const auto lineCount = static_cast<unsigned>(std::popcount(lineEnds));
  cursor.openLines = ranks == 0 ? cursor.openLines + lineCount
                                : lineCount - (64 - static_cast<unsigned>(std::countl_zero(ranks)));
  return ranks & near;
}

/// Writes the ends of the records that end in the block, the i-th marked
/// kShortRecord where bit i of shortOnes is set, and moves on past the block;
/// returns how many ends it wrote.
[[gnu::always_inline]] inline std::size_t takeSeparators(ScanCursor& cursor,
                                                         const BlockMasks& block,
                                                         std::uint64_t separators,
                                                         std::uint64_t shortOnes, LineScan& scan,
                                                         std::uint64_t* ends) {
  const auto count = static_cast<std::size_t>(std::popcount(separators));
  const std::uint64_t base = cursor.at + (scan.lineEnds == LineEnds::kCrLf ? 2 : 1);
  // Short records fill a block with a few ends, a number that changes from
  // block to block: the first few are written whether there or not, so that
  // a branch on how many there are is seldom taken. With no separator left,
  // the value written has no meaning.
  constexpr std::size_t kAlwaysWritten = 4;
  static_assert(kAlwaysWritten <= kMostEndsPerBlock);
  const auto take = [&](std::size_t i) {
    ends[i] = (base + static_cast<std::uint64_t>(std::countr_zero(separators))) |
              ((shortOnes >> i) << 63);
    separators &= separators - 1;
  };
  for (std::size_t i = 0; i < kAlwaysWritten; ++i) {
    take(i);
  }
  for (std::size_t i = kAlwaysWritten; i < count; ++i) {
    take(i);
  }
  // The bytes above 128 of the fields, as the separator's two are counted.
  cursor.leadCount += static_cast<std::uint64_t>(std::popcount(block.leads));
  cursor.hyphenCount += static_cast<std::uint64_t>(std::popcount(block.hyphens));
  if (const std::uint64_t others = block.high & ~block.leads & ~block.hyphens; others != 0) {
    noteHighBytes(scan, cursor.at, others);
  }
  cursor.before = block;
  cursor.at += 64;
  return count;
}

/// The bits of value at the set bits of mask, gathered from bit 0 up: what
/// the BMI2 instruction PEXT does, a bit at a time.
inline std::uint64_t extractBits(std::uint64_t value, std::uint64_t mask) {
  std::uint64_t gathered = 0;
  for (std::uint64_t bit = 1; mask != 0; mask &= mask - 1, bit <<= 1) {
    gathered |= (value & mask & (~mask + 1)) != 0 ? bit : 0;
  }
  return gathered;
}

/// Gathers bits as extractBits does; the kernels of processors with BMI2
/// are given PEXT instead.
struct GatherBitByBit {
  std::uint64_t operator()(std::uint64_t value, std::uint64_t mask) const {
    return extractBits(value, mask);
  }
};

/// Takes the masks of the block at cursor.at and moves on; writes the ends
/// of the records that end in it to ends and returns their number, or sets
/// broken. A kernel holds the cursor in a local copy, which the stores to
/// ends cannot touch.
template <class Gather>
[[gnu::always_inline]] inline std::size_t takeBlock(ScanCursor& cursor, const BlockMasks& block,
                                                    LineScan& scan, std::uint64_t* ends,
                                                    bool& broken, Gather gather) {
  const bool crlf = scan.lineEnds == LineEnds::kCrLf;
  std::uint64_t separators = 0;
  if (!findSeparators(cursor, block, crlf, separators)) {
    broken = true;
    return 0;
  }
  const std::uint64_t lineEnds = lineEndsOf(block, crlf);
  const std::uint64_t ranks = gather(separators, lineEnds);
  const std::uint64_t shortOnes =
      gather(shortRanks(cursor, ranks, lineEnds, scan.columnCount), ranks);
  return takeSeparators(cursor, block, separators, shortOnes, scan, ends);
}

/// Takes the bytes from scan.cursor.at to the end, fewer than sixty-four, as a
/// block padded with zero bytes, and ends the pass. Room for
/// kMostEndsPerBlock ends is needed.
std::size_t takeLastBlock(LineScan& scan, std::uint64_t* ends);

/// The loop of every kernel, written once: the kernels differ only in how
/// they build a block's masks (masks(data)) and gather bits (gather(value,
/// mask)). A kernel compiled for wider vectors calls it with functors of its
/// own target and is flattened, so that they are inlined into its loop.
template <class Masks, class Gather>
[[gnu::always_inline]] inline std::size_t scanBlocks(LineScan& scan, std::uint64_t* ends,
                                                     std::size_t room, Masks masks, Gather gather) {
  ScanCursor cursor = scan.cursor;
  bool broken = false;
  std::size_t count = 0;
  while (!broken && scan.size - cursor.at >= 64 && room - count >= kMostEndsPerBlock) {
    const char* const data = scan.data + cursor.at;
    __builtin_prefetch(data + kPrefetchAhead);
    count += takeBlock(cursor, masks(data), scan, ends + count, broken, gather);
  }
  scan.cursor = cursor;
  scan.broken = broken;
  if (!broken && !scan.more && scan.size - cursor.at < 64 && room - count >= kMostEndsPerBlock) {
    count += takeLastBlock(scan, ends + count);
  }
  return count;
}

}  // namespace kestrel
