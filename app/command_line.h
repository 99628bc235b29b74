// The program's command line. Without arguments the program starts; --help
// and --version answer and end it before anything is read, created or
// locked; --undo takes the last change to the record file back; anything
// else is a wrong command line, refused as untouched.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrel {

/// Exit status of a wrong command line (0 and 1 are the program's own).
inline constexpr int kWrongCommandLine = 2;

/// What the command line answers instead of starting the program.
struct CommandLineAnswer {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

/// True for --undo alone.
bool asksForUndo(const std::vector<std::string>& args);

/// The answer to the arguments (the program name left out): nullopt for none,
/// when the program is to start, and for --undo alone; the help or the version, status 0, for
/// --help or --version alone; for anything else a line saying what the
/// program takes and its usage, status kWrongCommandLine.
std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string>& args);

}  // namespace kestrel
