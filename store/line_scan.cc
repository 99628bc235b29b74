#include "store/line_scan.h"

#include <cstring>

#include "store/byte_scan.h"
#include "store/record_grammar.h"

namespace kestrel {

namespace {

// One bit for each of the eight bytes of a word marked by high bits: the
// product gathers the high bit of byte k into bit 56 + k.
std::uint64_t gatherMarks(std::uint64_t marks) {
  return ((marks >> 7) * 0x0102040810204080u) >> 56;
}

// The masks of the sixty-four bytes at data, built eight bytes at a time.
BlockMasks masksByWords(const char* data) {
  BlockMasks block{0, 0, 0, 0, 0};
  for (int w = 0; w < 8; ++w) {
    const std::uint64_t word = loadWord(data + 8 * w, 8);
    const int shift = 8 * w;
    block.returns |= gatherMarks(bytesEqual(word, '\r')) << shift;
    block.feeds |= gatherMarks(bytesEqual(word, '\n')) << shift;
    block.hyphens |= gatherMarks(bytesEqual(word, kSeparatorTrail)) << shift;
    block.leads |= gatherMarks(bytesEqual(word, kSeparatorLead)) << shift;
    block.high |= gatherMarks(word & kHighBits) << shift;
  }
  return block;
}

}  // namespace

void noteHighBytes(LineScan& scan, std::size_t at, std::uint64_t marks) {
  for (; marks != 0; marks &= marks - 1) {
    const std::size_t position = at + static_cast<std::size_t>(std::countr_zero(marks));
    // The zero bytes that pad the last block are never marked.
    const auto byte = static_cast<unsigned char>(scan.data[position]);
    scan.highBytes[byte / 64] |= std::uint64_t{1} << (byte % 64);
  }
}

std::size_t takeLastBlock(LineScan& scan, std::uint64_t* ends) {
  const bool crlf = scan.lineEnds == LineEnds::kCrLf;
  std::size_t count = 0;
  if (scan.cursor.at < scan.size) {
    // Zero bytes match none of the four, so the padding changes no answer:
    // a CR last in the file is followed by no LF and breaks the pass.
    char padded[64] = {};
    std::memcpy(padded, scan.data + scan.cursor.at, scan.size - scan.cursor.at);
    ScanCursor cursor = scan.cursor;
    bool broken = false;
    count = takeBlock(cursor, masksByWords(padded), scan, ends, broken, GatherBitByBit{});
    scan.cursor = cursor;
    scan.broken = broken;
  }
  // A CR that is the very last byte of a full block has no LF after it.
  if (crlf && (scan.cursor.before.returns >> 63) != 0) {
    scan.broken = true;
  }
  scan.finished = true;
  return count;
}

std::size_t scanLinesByWords(LineScan& scan, std::uint64_t* ends, std::size_t room) {
  return scanBlocks(scan, ends, room, masksByWords, GatherBitByBit{});
}

}  // namespace kestrel
