// Work split into parts done side by side: a pass over bytes in memory is
// bound by what one processor does with them more than by the memory, so a
// large one is split, one part a processor.
#pragma once

#include <algorithm>
#include <cstddef>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrel {

/// The most parts a pass is split into.
inline constexpr std::size_t kMostParts = 4;

/// How many parts a pass over so many bytes is worth: one a processor,
/// kMostParts at most, none smaller than 4 MB, so that starting a thread pays.
// The CSV tools' pipeline (tools/csv_pipeline.h, threadsFor) counts in
// chunks and wants eight a worker: its workers hand each chunk in order to
// the one writing thread, two slots each, so a worker pays only with chunks
// enough to stay ahead of the writer, and a single worker not at all.
inline std::size_t partsWorthFor(std::size_t bytes) {
  constexpr std::size_t kLeastPartBytes = std::size_t{4} << 20;
  // Asked once: the answer reads a system file.
  static const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(bytes / kLeastPartBytes, 1, std::min(processors, kMostParts));
}

/// Calls work(part) for each part from 0 to parts - 1, the first on this
/// thread and the others side by side on threads of their own (on this one
/// after the first where the system gives no thread); returns when all are
/// done, rethrowing what one of them threw.
template <class Work>
void sideBySide(std::size_t parts, const Work& work) {
  std::vector<std::future<void>> others;
  for (std::size_t part = 1; part < parts; ++part) {
    try {
      others.push_back(std::async(std::launch::async, [&work, part] { work(part); }));
    } catch (const std::system_error&) {
      others.push_back(std::async(std::launch::deferred, [&work, part] { work(part); }));
    }
  }
  // The futures wait for their threads, whatever happens here.
  if (parts > 0) {
    work(0);
  }
  for (std::future<void>& other : others) {
    other.get();
  }
}

}  // namespace kestrel
