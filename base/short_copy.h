// Copies of a few bytes, too short to be worth a call of the library: the
// CSV scans copy a field or a line at a time, most of them under sixteen
// bytes, and a save pads a short record with a few.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrel {

/// Copies size bytes, from one word's size to twice that, in two moves of a
/// word that may overlap.
template <class Word>
inline void copyTwoWords(char* to, const char* from, std::size_t size) {
  Word first;
  Word last;
  std::memcpy(&first, from, sizeof first);
  std::memcpy(&last, from + size - sizeof last, sizeof last);
  std::memcpy(to, &first, sizeof first);
  std::memcpy(to + size - sizeof last, &last, sizeof last);
}

/// Copies the size bytes at from, fewer than sixteen, to to.
inline void copyShort(char* to, const char* from, std::size_t size) {
  if (size >= 8) {
    copyTwoWords<std::uint64_t>(to, from, size);
  } else if (size >= 4) {
    copyTwoWords<std::uint32_t>(to, from, size);
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      to[i] = from[i];
    }
  }
}

/// Copies the size bytes at from to to, a short copy without a call.
inline void copyBytes(char* to, const char* from, std::size_t size) {
  if (size >= 16) {
    std::memcpy(to, from, size);
  } else {
    copyShort(to, from, size);
  }
}

}  // namespace kestrel
