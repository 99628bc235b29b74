// Finding the records of a record file whose lines all end alike, in one pass
// over its bytes, sixty-four at a time: every line end is checked to be of the
// one kind, and the separator lines are found from four masks of the block
// (CR, LF and the separator's two bytes), without looking at a byte twice.
// Kernels that build the masks with wider vectors are picked at run time
// where the processor has them; every kernel gives the same answers.
#pragma once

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
  std::uint64_t hyphens;  // the separator's second byte, AD
  std::uint64_t leads;    // the separator's first byte, C2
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
  /// Line feeds before at, and before the first line of the open record.
  std::uint64_t lineFeeds = 0;
  std::uint64_t lineFeedsAtStart = 0;
  /// How many bytes C2 and AD there were before at.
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
  /// Bit b set when a byte b from 128 up other than C2 and AD was met.
  std::uint64_t highBytes[4] = {0, 0, 0, 0};
  /// Set when a line end of another kind was met; the pass is then over.
  bool broken = false;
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
/// (finished or broken) or when fewer than kMostEndsPerBlock places of room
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

/// Takes the masks of the block at cursor.at and moves on; writes the ends
/// of the records that end in it to ends and returns their number, or sets
/// broken. Shared by the kernels, which differ only in how they build the
/// masks; a kernel holds the cursor in a local copy, which the stores to ends
/// cannot touch.
[[gnu::always_inline]] inline std::size_t takeBlock(ScanCursor& cursor, const BlockMasks& block,
                                                    LineScan& scan, std::uint64_t* ends,
                                                    bool& broken) {
  const bool crlf = scan.lineEnds == LineEnds::kCrLf;
  const std::uint32_t columnCount = scan.columnCount;
  const BlockMasks& before = cursor.before;
  // With CR LF, every CR is followed by a LF and every LF follows a CR; with
  // LF alone, no CR at all.
  if (crlf ? ((block.returns << 1) | (before.returns >> 63)) != block.feeds : block.returns != 0) {
    broken = true;
    return 0;
  }
  // A separator line, marked at its line end m: AD at m - 1, C2 at m - 2 and
  // a line feed (or the start of the file) at m - 3.
  std::uint64_t separators =
      (crlf ? block.returns : block.feeds) & ((block.hyphens << 1) | (before.hyphens >> 63)) &
      ((block.leads << 2) | (before.leads >> 62)) & ((block.feeds << 3) | (before.feeds >> 61));
  const auto count = static_cast<std::size_t>(std::popcount(separators));
  // Writes the end of the record that the lowest separator left ends, and
  // takes the separator off; with none left, writes a value of no meaning
  // and changes nothing else.
  const auto takeSeparator = [&](std::size_t i) {
    const std::uint64_t lowest = separators & (~separators + 1);
    const std::uint64_t lineFeeds =
        cursor.lineFeeds + static_cast<std::uint64_t>(std::popcount(block.feeds & (lowest - 1)));
    const auto m = static_cast<std::uint64_t>(std::countr_zero(separators));
    ends[i] = (cursor.at + m + (crlf ? 2 : 1)) |
              (lineFeeds - cursor.lineFeedsAtStart < columnCount ? kShortRecord : 0);
    // After the separator's own line feed.
    cursor.lineFeedsAtStart = i < count ? lineFeeds + 1 : cursor.lineFeedsAtStart;
    separators &= separators - 1;
  };
  // Short records fill a block with a few ends, a number that changes from
  // block to block: the first few are written whether there or not, so that
  // a branch on how many there are is seldom taken.
  constexpr std::size_t kAlwaysWritten = 4;
  static_assert(kAlwaysWritten <= kMostEndsPerBlock);
  for (std::size_t i = 0; i < kAlwaysWritten; ++i) {
    takeSeparator(i);
  }
  for (std::size_t i = kAlwaysWritten; i < count; ++i) {
    takeSeparator(i);
  }
  cursor.lineFeeds += static_cast<std::uint64_t>(std::popcount(block.feeds));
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

/// Takes the bytes from scan.cursor.at to the end, fewer than sixty-four, as a
/// block padded with zero bytes, and ends the pass. Room for
/// kMostEndsPerBlock ends is needed.
std::size_t takeLastBlock(LineScan& scan, std::uint64_t* ends);

}  // namespace kestrel
