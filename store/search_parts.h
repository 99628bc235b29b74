// The keyword search with its sweep split into at most so many parts side by
// side, for the store's benchmark: one part is the search without its
// threads, so that a row shows what the parts earn. The program calls
// findMatches, which splits as the bytes and the processors make worth it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/folding.h"
#include "store/record_table.h"

namespace kestrel {

std::vector<std::uint32_t> findMatchesInParts(const RecordTable& table, std::string_view keyword,
                                              const CasePairs& pairs, std::size_t mostParts);

}  // namespace kestrel
