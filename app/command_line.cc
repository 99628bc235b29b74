/*
 * Sorts the arguments (program name left out) into nothing to answer, when the program is to start
 * or to undo, or into a finished answer of exit status, standard output text and standard error
 * text. answerCommandLine asks asksForUndo first, so --undo alone never becomes an answer, and
 * main then calls asksForUndo again to choose the undo. Help is the usage, a blank line, then the
 * help text; a wrong command line goes to standard error only.
 */
#include "app/command_line.h"

#include <string_view>

namespace kestrel {

namespace {

constexpr std::string_view kUsage =
    "usage: kestrelbook\n"
    "       kestrelbook --undo\n"
    "       kestrelbook --help | --version\n";

constexpr std::string_view kHelp =
    "Kestrelbook keeps a card index on the text console: records, each an\n"
    "ordered list of text fields under column names of your own choosing, to\n"
    "insert, select, browse, edit, delete and find by a keyword.\n"
    "\n"
    "Started without arguments, it works in the current folder: it reads the\n"
    "configuration file Kestrelbook.cfg there (writing the defaults on the first\n"
    "start) and keeps the records in the file Kestrelbook.txt of the folder\n"
    "dBase there. That folder must exist: the program never creates it.\n"
    "\n"
    "Each change to the record file keeps the file as it was before beside it,\n"
    "as dBase/Kestrelbook.txt.previous (one version: the next change replaces it).\n"
    "\n"
    "  --undo     brings back the record file as it was before the last change,\n"
    "             in the current folder; run again, it takes that back\n"
    "  --help     shows this help\n"
    "  --version  shows the version\n"
    "\n"
    "Exit status: 0 after leaving the main menu or an undo, 1 after an error or\n"
    "when there is nothing to undo, 2 for a wrong command line.\n"
    "The manual page tells the rest: man kestrelbook\n";

constexpr std::string_view kTakes = "it takes none, or --undo, --help or --version alone";

}  // namespace

bool asksForUndo(const std::vector<std::string>& args) {
  // Exactly one argument is needed: --undo with anything beside it is a wrong command line.
  return args.size() == 1 && args[0] == "--undo";
}

std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string>& args) {
  if (args.empty() || asksForUndo(args)) {
    return std::nullopt;
  }
  CommandLineAnswer answer;
  if (args.size() == 1 && args[0] == "--help") {
    answer.out.append(kUsage).append("\n").append(kHelp);
    return answer;
  }
  if (args.size() == 1 && args[0] == "--version") {
    answer.out = "kestrelbook " KESTREL_VERSION "\n";
    return answer;
  }
  answer.status = kWrongCommandLine;
  answer.err = "kestrelbook: ";
  // {"-x"} gives "kestrelbook: unknown argument -x; it takes none, …" and {"--help", "--version"}
  // gives "kestrelbook: 2 arguments; …", each followed by the usage.
  if (args.size() == 1) {
    answer.err.append("unknown argument ").append(args[0]);
  } else {
    answer.err.append(std::to_string(args.size())).append(" arguments");
  }
  answer.err.append("; ").append(kTakes).append("\n").append(kUsage);
  return answer;
}

}  // namespace kestrel
