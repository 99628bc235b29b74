// The program-wide state: everything that lives from start-up to the end of
// the run, with the console and the file system it works through, and the
// loads and saves that report their failures on the console.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "console/console.h"
#include "store/file_system.h"
#include "store/record_table.h"

namespace kestrel {

struct Program {
  Program(Console& console, FileSystem& files) : console(console), files(files) {}

  Console& console;
  FileSystem& files;

  std::string configFilePath = "Kestrelbook.cfg";
  std::string dataFilePath = recordFilePath();

  Configuration config;
  RecordTable records;
  // Set when the record file exists but could not be read: it is then never
  // replaced or removed during the run, so what it holds cannot be lost.
  bool recordFileUnreadable = false;

  // The record indices of the last keyword search, ascending; empty outside match mode.
  std::vector<std::uint32_t> matches;
  // The position in matches of the record on screen.
  std::uint32_t currentMatch = 0;
  // The earlier record that the last new record repeats.
  std::uint32_t duplicateIndex = 0;
};

/// Reads the configuration file, or sets the defaults and writes them when
/// there is none (the ferror line when it cannot be created); throws
/// FatalError when the file cannot be read or holds a bad number.
void loadConfiguration(Program& program);
/// Rewrites the configuration file; the ferror line when it cannot be created.
void saveConfiguration(Program& program);
/// Fills the record table from the record file; the ferror line when the file
/// exists but cannot be read.
void loadRecords(Program& program);
/// Writes the whole table to the record file; the ferror line, and the file
/// left alone, when it cannot be created or could not be read at start-up.
void saveRecords(Program& program);
/// Removes the record file, for a table that became empty; throws FatalError
/// with the path and the system's description when removal fails.
void removeRecordFile(Program& program);

}  // namespace kestrel
