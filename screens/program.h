// The state the screens share for a run: the console they write and read
// through, the working folder with its configuration and records, and where
// the record display stands among the matches of the last search. The loads
// and saves here report a file that cannot be opened or created with the
// ferror line, the one failure the program survives, and a save that kept
// another program's version of its file beside it with a notice saying where.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "book/book.h"
#include "config/configuration.h"
#include "console/console.h"
#include "store/folding.h"
#include "store/record_table.h"

namespace kestrel {

struct Program {
  Program(Console& console, Book& book)
      : console(console), book(book), config(book.config), records(book.records) {}

  Console& console;
  Book& book;
  // The book's configuration and records, under the names the screens use.
  Configuration& config;
  RecordTable& records;

  // The record indices of the last keyword search, ascending; empty outside match mode.
  std::vector<std::uint32_t> matches;
  // The position in matches of the record on screen.
  std::uint32_t currentMatch = 0;

  // The console's encoding, by which whole characters fold where they may take
  // several bytes; none folds every byte above 128 by its learned code.
  const ConsoleEncoding* encoding = nullptr;

  // A line the screens' loop shows at the top of the next screen, so that a
  // screen that clears itself after a save does not wipe it away; "" for none.
  std::string notice;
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
/// Removes the record file, for a table that became empty; the ferror line
/// when it could not be read at start-up; throws FatalError with the path
/// and the system's description when removal fails.
void removeRecordFile(Program& program);

}  // namespace kestrel
