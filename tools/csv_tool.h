// kestrelbook-csv: moves the records of a working folder to and from CSV,
// through the same configuration and record file code as the program, with
// no console and no screens.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kestrel::csv {

/// Exit statuses: done, failed with nothing written, and a wrong command line.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

/// What a run of the tool printed: out for standard output, err for standard error.
struct Output {
  std::string out;
  std::string err;
  /// When set, standard output goes to it as it is made, a piece at a time,
  /// instead of into out; it answers false when the bytes cannot be written.
  std::function<bool(std::string_view bytes)> toStandardOutput;
  /// When set, standard error is a terminal, and this writes to it at once:
  /// a run that passes a second shows there how far it is, on a line of its
  /// own written anew a few times a second and erased before runTool returns.
  std::function<void(std::string_view line)> toTerminal;
  /// Standard output is a terminal too: an export to it shows no such line
  /// among its rows.
  bool standardOutputIsTerminal = false;
};

/// Runs the tool with its arguments (the program name left out) on the
/// working folder at root ("." for the working directory), through files, and
/// returns its exit status; FILE arguments are paths as given, not inside root:
///   export [FILE]  the records as CSV, to FILE or to standard output, a
///                  piece at a time as they are made: a regular file (or a
///                  link to one) is replaced crash-safely, anything else (a
///                  device, a terminal, a FIFO) is written as it is;
///   import FILE    appends the rows of FILE to the record file, read and
///                  written a piece at a time, while holding the folder's
///                  lock, and reports the number added;
///   --help, --version.
/// Both commands take -d CHAR (or -t, tab) for the delimiter and -e NAME for
/// the record file's code page; export takes --bom, import --line-breaks space
/// (and --bom, which changes nothing: a leading mark is always skipped). An
/// unknown option, encoding or an unusable delimiter is a usage error.
int runTool(const std::vector<std::string>& args, FileSystem& files, const std::string& root,
            Output& output);

}  // namespace kestrel::csv
