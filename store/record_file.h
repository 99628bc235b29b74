// The record file: one field per line, each record followed by a line
// holding only the record separator; every line ends with CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_system.h"
#include "store/record_table.h"

namespace kestrel {

/// What reading the record file found.
enum class RecordFileState { kMissing, kRead, kUnreadable };

/// Reads the record file at path into table, each record padded with empty
/// fields to columnCount; the table is left empty unless the state is kRead.
/// Throws FatalError when reading fails part-way.
RecordFileState readRecordFile(FileSystem& files, const std::string& path,
                               std::uint32_t columnCount, RecordTable& table);
/// Writes the whole table to the file at path, crash-safely. Returns false,
/// having written nothing, when the file cannot be created; throws
/// FatalError("unable to write to stream") on a failure after that.
bool writeRecordFile(FileSystem& files, const std::string& path, const RecordTable& table);
/// Removes the record file and makes the removal durable; throws FatalError
/// with the path and the system's description when that fails.
void deleteRecordFile(FileSystem& files, const std::string& path);

/// The record file's content for the records.
std::string formatRecords(const std::vector<Record>& records);
/// The records of a record file's content read line by line, each padded with
/// empty fields to columnCount: the plain rule that RecordTable::fromFile follows.
std::vector<Record> parseRecords(std::string_view content, std::uint32_t columnCount);

}  // namespace kestrel
