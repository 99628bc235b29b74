// The lanes of a block of sixteen bytes that a comparison marked, a bit each:
// what a processor's own instruction gives, made of two products so that the
// same code runs on every processor. The CSV scans and the save share it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kestrel {

/// The lanes of flags, a vector of sixteen bytes each 0 or all ones, that
/// are marked: byte k at bit k.
template <class Block>
inline unsigned laneBits(Block flags) {
  static_assert(sizeof(Block) == 16, "a block of sixteen bytes");
  std::uint64_t low;
  std::uint64_t high;
  std::memcpy(&low, &flags, 8);
  std::memcpy(&high, reinterpret_cast<const char*>(&flags) + 8, 8);
  if constexpr (std::endian::native == std::endian::big) {
    low = __builtin_bswap64(low);
    high = __builtin_bswap64(high);
  }
  // The top bit of each byte, gathered by a product into the top byte.
  constexpr std::uint64_t kTopBits = 0x8080808080808080u;
  constexpr std::uint64_t kGather = 0x0002040810204081u;
  return static_cast<unsigned>(((low & kTopBits) * kGather) >> 56) |
         static_cast<unsigned>(((high & kTopBits) * kGather) >> 56) << 8;
}

}  // namespace kestrel
