// The record table's layout, for the store's own code alone: the store's
// tests and benchmarks see where the loaded bytes lie and choose how a load
// scans. No file outside store/ includes this header (the house plan
// refuses it); the screens, the book and the tools know a table by
// record_table.h alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "store/line_scan.h"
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

/// A table's layout and its ways of loading, as the store's tests and
/// benchmarks choose them.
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
