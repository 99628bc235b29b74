// Finding records: the keyword search and the duplicate check. Both compare
// the comparison forms of fields (folded, lowered, for duplicates also
// stripped). The plain rule builds those forms field by field; the fast ways
// here work on the stored bytes and give the same answers, and they meet a
// byte not learned yet exactly where the plain rule does: in record and
// field order, only in the fields that the rule examines.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "store/folding.h"
#include "store/record_table.h"

namespace kestrel {

/// The indices, ascending, of the records with a field whose search form
/// contains keyword, itself a search form. A record's fields after its first
/// matching one are not examined.
std::vector<std::uint32_t> findMatches(const RecordTable& table, std::string_view keyword,
                                       const CasePairs& pairs);
/// The same by the plain rule: every examined field folded and lowered in turn.
std::vector<std::uint32_t> findMatchesPlainly(const RecordTable& table, std::string_view keyword,
                                              const CasePairs& pairs);

/// The lowest index before newIndex of a record with at least one field whose
/// every field's comparison form equals that of the new record's field at the
/// same position (the empty text where the new record has none); nullopt when
/// there is none. Each position compares the stored field, then the new one.
std::optional<std::uint32_t> findDuplicate(const RecordTable& table, std::uint32_t newIndex,
                                           const CasePairs& pairs);
/// The same by the plain rule: both fields normalized afresh for every comparison.
std::optional<std::uint32_t> findDuplicatePlainly(const RecordTable& table, std::uint32_t newIndex,
                                                  const CasePairs& pairs);

}  // namespace kestrel
