// The record table's layout, for the store's own code alone: the fast search
// and duplicate check read the loaded bytes where they lie through it, and
// the store's tests and benchmarks choose how a load scans. No file outside
// store/ includes this header (the house plan refuses it); the screens, the
// book and the tools know a table by record_table.h alone.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "store/line_scan.h"
#include "store/record_starts.h"
#include "store/record_table.h"

namespace kestrel {

/// How a load scans: with which kernel (nullptr: the fastest this processor
/// runs) and in how many parts side by side at most (0: as many as the
/// file's size and the processors make worth it); from a file, how many
/// bytes around each part's share are read first to find where the part
/// starts, and how many a part reads at a time, so that its scan finds them
/// still in the processor's cache.
struct LoadSettings {
  LineKernel kernel = nullptr;
  std::size_t parts = 0;
  std::size_t window = std::size_t{64} << 10;
  std::size_t chunk = std::size_t{256} << 10;
};

/// A table's layout, read without changing anything (not even the look-up's
/// hint), so that threads may read parts of one table side by side.
class TableLayout {
 public:
  explicit TableLayout(const RecordTable& table) : table_(table) {}

  /// The bytes of the file the table was loaded from. The records not changed
  /// since lie in them in table order; so may the bytes of removed records.
  std::string_view loadedBytes() const { return table_.loadedBytes_; }
  /// Where the record's field lines start in loadedBytes(); nullopt for a
  /// record typed or changed since.
  std::optional<std::size_t> loadedOffset(std::uint32_t record) const {
    return table_.loadedOffset(record);
  }
  /// How many records from record on, itself included, are unchanged since
  /// loading and follow one another in loadedBytes() as in the table; 0 for
  /// a record typed or changed since.
  std::uint32_t loadedRunFrom(std::uint32_t record) const;
  /// The bytes above 128 that loadedBytes() holds outside its separator
  /// lines, found while loading; they never change.
  const std::bitset<256>& loadedSpecialBytes() const;
  /// Calls visit(record, offset) for the records from first to last - 1 in
  /// order, offset being loadedOffset(record).
  template <class Visit>
  void walk(std::uint32_t first, std::uint32_t last, Visit visit) const {
    const auto& starts = table_.runStarts_;
    auto run = std::upper_bound(starts.begin(), starts.end(), first);
    for (std::uint32_t record = first; record < last; ++run) {
      const std::size_t index = static_cast<std::size_t>(run - starts.begin()) - 1;
      const RecordTable::Run& each = table_.runs_[index];
      const std::uint32_t end = std::min(last, starts[index] + each.count);
      const std::uint32_t number = each.first + (record - starts[index]);
      if (each.added) {
        for (; record < end; ++record) {
          visit(record, std::optional<std::size_t>());
        }
        continue;
      }
      table_.starts_->walk(number, number + (end - record), [&](std::uint64_t start) {
        visit(record++, std::optional<std::size_t>(static_cast<std::size_t>(start)));
      });
    }
  }

  /// RecordTable::writeContent; without maker, a large table's batches are
  /// made on the writing thread too.
  bool writeContent(const std::function<bool(const std::vector<std::string_view>&)>& write,
                    bool maker) const {
    return table_.writeContentWith(write, maker);
  }

  /// RecordTable::load, scanned as the settings say.
  static Status load(ReadableFile& file, std::uint32_t columnCount, const LoadSettings& settings,
                     RecordTable& table) {
    return RecordTable::loadWith(file, columnCount, settings, table);
  }
  /// RecordTable::fromFile, scanned as the settings say.
  static RecordTable fromFile(std::string content, std::uint32_t columnCount,
                              const LoadSettings& settings) {
    return RecordTable::fromFileWith(std::make_unique<FileContentInMemory>(std::move(content)),
                                     columnCount, settings);
  }

 private:
  const RecordTable& table_;
};

}  // namespace kestrel
