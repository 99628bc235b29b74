#include "store/side_by_side.h"

#include <algorithm>
#include <thread>

namespace kestrel {

namespace {

constexpr std::size_t kLeastPartBytes = std::size_t{4} << 20;
constexpr std::size_t kMostParts = 4;

}  // namespace

std::size_t partsWorthFor(std::size_t bytes) {
  // Asked once: the answer reads a system file.
  static const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(bytes / kLeastPartBytes, 1, std::min(processors, kMostParts));
}

}  // namespace kestrel
