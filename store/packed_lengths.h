// Lengths kept packed, each in one, two, four or eight bytes, as a group of
// the index of record starts holds them: the narrowest width that takes
// every length of the group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrel {

/// Length i of lengths width bytes wide.
inline std::uint64_t loadLength(const std::uint8_t* lengths, unsigned width, std::size_t i) {
  switch (width) {
    case 1:
      return lengths[i];
    case 2: {
      std::uint16_t value;
      std::memcpy(&value, lengths + 2 * i, 2);
      return value;
    }
    case 4: {
      std::uint32_t value;
      std::memcpy(&value, lengths + 4 * i, 4);
      return value;
    }
    default: {
      std::uint64_t value;
      std::memcpy(&value, lengths + 8 * i, 8);
      return value;
    }
  }
}
/// Stores length as length i of lengths width bytes wide.
inline void storeLength(std::uint8_t* lengths, unsigned width, std::size_t i,
                        std::uint64_t length) {
  switch (width) {
    case 1:
      lengths[i] = static_cast<std::uint8_t>(length);
      return;
    case 2: {
      const auto value = static_cast<std::uint16_t>(length);
      std::memcpy(lengths + 2 * i, &value, 2);
      return;
    }
    case 4: {
      const auto value = static_cast<std::uint32_t>(length);
      std::memcpy(lengths + 4 * i, &value, 4);
      return;
    }
    default:
      std::memcpy(lengths + 8 * i, &length, 8);
      return;
  }
}
/// The sum of the first count lengths, in a loop the compiler does many
/// lanes at a time.
template <class Length>
std::uint64_t sumOf(const std::uint8_t* lengths, std::size_t count) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Length value;
    std::memcpy(&value, lengths + sizeof(Length) * i, sizeof(Length));
    sum += value;
  }
  return sum;
}
/// The sum of the first count lengths of lengths width bytes wide.
inline std::uint64_t sumLengths(const std::uint8_t* lengths, unsigned width, std::size_t count) {
  switch (width) {
    case 1:
      return sumOf<std::uint8_t>(lengths, count);
    case 2:
      return sumOf<std::uint16_t>(lengths, count);
    case 4:
      return sumOf<std::uint32_t>(lengths, count);
    default:
      return sumOf<std::uint64_t>(lengths, count);
  }
}

}  // namespace kestrel
