// The record file: one field per line, each record followed by a line
// holding only the record separator; every line ends with CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_table.h"

namespace kestrel {

/// The record file's content for the records.
std::string formatRecords(const std::vector<Record>& records);
/// The records of a record file's content by its grammar (RecordSplitter),
/// each padded with empty fields to columnCount, as RecordTable::fromFile
/// reads them.
std::vector<Record> parseRecords(std::string_view content, std::uint32_t columnCount);

}  // namespace kestrel
