#include "store/line_scan.h"

#include <cstring>

#include "store/byte_scan.h"

namespace kestrel {

namespace {

// One bit for each of the eight bytes of a word marked by high bits: the
// product gathers the high bit of byte k into bit 56 + k.
std::uint64_t gatherMarks(std::uint64_t marks) {
  return ((marks >> 7) * 0x0102040810204080u) >> 56;
}

// The masks of the sixty-four bytes at data, built eight bytes at a time.
BlockMasks masksByWords(const char* data) {
  BlockMasks block{0, 0, 0, 0};
  for (int w = 0; w < 8; ++w) {
    const std::uint64_t word = loadWord(data + 8 * w, 8);
    const int shift = 8 * w;
    block.returns |= gatherMarks(bytesEqual(word, '\r')) << shift;
    block.feeds |= gatherMarks(bytesEqual(word, '\n')) << shift;
    block.hyphens |= gatherMarks(bytesEqual(word, 0xAD)) << shift;
    block.leads |= gatherMarks(bytesEqual(word, 0xC2)) << shift;
  }
  return block;
}

}  // namespace

std::size_t takeLastBlock(LineScan& scan, std::uint64_t* ends) {
  std::size_t count = 0;
  if (scan.at < scan.size) {
    // Zero bytes match none of the four, so the padding changes no answer:
    // a CR last in the file is followed by no LF and breaks the pass.
    char padded[64] = {};
    std::memcpy(padded, scan.data + scan.at, scan.size - scan.at);
    count = takeBlock(scan, masksByWords(padded), ends);
  }
  // A CR that is the very last byte of a full block has no LF after it.
  if (scan.lineEnds == LineEnds::kCrLf && (scan.returns >> 63) != 0) {
    scan.broken = true;
  }
  scan.finished = true;
  return count;
}

std::size_t scanLinesByWords(LineScan& scan, std::uint64_t* ends, std::size_t room) {
  std::size_t count = 0;
  while (!scan.broken && !scan.finished && room - count >= kMostEndsPerBlock) {
    if (scan.size - scan.at < 64) {
      count += takeLastBlock(scan, ends + count);
    } else {
      count += takeBlock(scan, masksByWords(scan.data + scan.at), ends + count);
    }
  }
  return count;
}

}  // namespace kestrel
