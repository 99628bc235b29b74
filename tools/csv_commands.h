// The two commands of kestrelbook-csv on a working folder: export, the
// records as CSV to standard output or a file, and import, the rows of a CSV
// file added to the record file. Both stream, a piece at a time.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "book/book.h"
#include "tools/csv.h"
#include "tools/csv_progress.h"
#include "tools/csv_tool.h"
#include "tools/encoding.h"

namespace kestrel::csv {

inline constexpr std::string_view kName = "kestrelbook-csv";

/// A command line taken apart.
struct Command {
  bool isExport = false;
  std::vector<std::string> files;
  Dialect dialect;
  std::optional<Encoding> encoding;
};

/// A failure that ends the run with exit status 1; its text is the message.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Standard output that could not take the CSV: the run fails with this
/// message alone, as some of the CSV may have gone out.
class StandardOutputFailure : public std::runtime_error {
 public:
  StandardOutputFailure() : std::runtime_error("cannot write to standard output") {}
};

/// Writes the records of the book as CSV to the command's file, or to
/// standard output, moving progress on through the record file; throws
/// Failure or StandardOutputFailure.
int exportRecords(Book& book, const Command& command, Output& output, Progress& progress);
/// Adds the rows of the command's CSV file to the book's record file, moving
/// progress on through the CSV file, and says how many; throws Failure.
int importRecords(Book& book, const Command& command, Output& output, Progress& progress);

}  // namespace kestrel::csv
