// One measured run of an operation: the real program on a pseudo-terminal,
// and the command a user would pick instead (its anchor), on the same files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::bench {

/// The operations measured, in the order of the report.
enum class Operation { kStartUp, kSearch, kInsert, kSaveEdit };
inline constexpr Operation kOperations[] = {Operation::kStartUp, Operation::kSearch,
                                            Operation::kInsert, Operation::kSaveEdit};

/// What a run needs to know of the generated book in the working directory.
struct BookFacts {
  std::uint32_t records = 0;
  std::uint32_t columns = 0;
  /// The record numbers holding the keyword; the search expects them.
  std::vector<std::uint32_t> keywordRecords;
};

/// The program's time for an operation and its peak resident memory then.
struct ProgramRun {
  double seconds = 0;
  std::uint64_t peakBytes = 0;
};

/// The report's name of the operation.
std::string operationName(Operation operation);
/// The report's name of the operation's anchor.
std::string anchorName(Operation operation);

/// Starts the program in the working directory on a raw pseudo-terminal and
/// times the operation alone: start-up until the record count is shown; the
/// search from the typed keyword to its result; the insert from the last
/// field typed until the main menu is back; the save after an edit from the
/// last field typed until the record-number prompt is back. Before leaving,
/// reads the program's VmHWM. Throws std::runtime_error when the program does
/// not answer as expected or does not end with status 0.
ProgramRun timeProgram(Operation operation, const std::string& program, const BookFacts& book);

/// Runs the operation's anchor through /bin/sh -c in the working directory,
/// its output to a pipe that is read to the end, and returns its wall-clock
/// time. Throws std::runtime_error when it cannot run or fails.
double timeAnchor(Operation operation);

/// Runs `wc -l` on the record file as timeAnchor runs an anchor: the
/// start-up's second column, shown for the reader and judged by nothing.
double timeLineCount();

/// The fields the insert types: none of them occurs in a generated book.
std::string insertedField(std::uint32_t column);

}  // namespace kestrel::bench
