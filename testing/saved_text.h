// What a save of a record table writes, for tests and fuzz targets that
// compare it with the plain rule of the record file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/record_table.h"

namespace kestrel {

/// The bytes a save of the table writes, in one text.
inline std::string savedText(const RecordTable& table) {
  std::string text;
  table.writeContent([&](const std::vector<std::string_view>& pieces) {
    for (const std::string_view piece : pieces) {
      text.append(piece);
    }
    return true;
  });
  return text;
}

/// The pieces of each batch a save of the table hands over, as the table
/// holds them: where each begins and how long it is. A piece is valid only
/// while its batch is written, so only where it lay is kept.
struct SavedPiece {
  const char* data;
  std::size_t size;
};
inline std::vector<SavedPiece> savedPieces(const RecordTable& table) {
  std::vector<SavedPiece> all;
  table.writeContent([&](const std::vector<std::string_view>& pieces) {
    for (const std::string_view piece : pieces) {
      all.push_back(SavedPiece{piece.data(), piece.size()});
    }
    return true;
  });
  return all;
}

}  // namespace kestrel
