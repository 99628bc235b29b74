/*
 * Runs the CSV tool. runTool answers --help and --version, which must stand alone, and refuses any
 * other command but export and import. For those it has parseCommand turn the arguments into a
 * Command: a dialect, an optional encoding and the file names. It then points the dialect at that
 * encoding, opens the book at root, sets up the progress line and hands over to exportRecords or
 * importRecords. Command-line faults are thrown as UsageError inside the parsing and come back as
 * kUsage with the usage text on err. Any other exception comes back as kFailed with a message.
 */
#include "tools/csv_tool.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "book/book.h"
#include "config/configuration.h"
#include "tools/csv.h"
#include "tools/csv_commands.h"
#include "tools/encoding.h"

namespace kestrel::csv {

namespace {

constexpr std::string_view kUsageText =
    "usage: kestrelbook-csv export [-d CHAR | -t] [-e NAME] [--bom] [FILE]\n"
    "       kestrelbook-csv import [-d CHAR | -t] [-e NAME] [--line-breaks space] FILE\n"
    "       kestrelbook-csv --help | --version\n";

constexpr std::string_view kHelpText =
    "Moves the records of a Kestrelbook folder to and from CSV (RFC 4180).\n"
    "Run it in the folder that holds Kestrelbook.cfg and dBase.\n"
    "\n"
    "  export [FILE]  writes the records as CSV to FILE, or to standard output:\n"
    "                 a header row of the column names, one row a record; a\n"
    "                 device, a terminal or a FIFO is written where it is\n"
    "  import FILE    appends the rows of the CSV file FILE to the record file;\n"
    "                 a UTF-8 byte-order mark and a first row of the column\n"
    "                 names are skipped\n"
    "  --help         shows this help\n"
    "  --version      shows the version\n"
    "\n"
    "Options of export and import:\n"
    "  -d CHAR, --delimiter CHAR  the field separator: , (the default), ; or tab\n"
    "  -t                         the same as -d tab\n"
    "  -e NAME, --encoding NAME   the code page of the record file, the CSV being\n"
    "                             UTF-8; without it, bytes pass unchanged. NAME is\n"
    "                             one of: CP437 CP850 CP852 CP866 CP1250 CP1251\n"
    "                             CP1252 ISO-8859-1 ISO-8859-15 UTF-8\n"
    "  --bom                      export: begin with the UTF-8 byte-order mark\n"
    "  --line-breaks space        import: a line break inside a field becomes a space\n"
    "\n"
    "Examples:\n"
    "  a sheet from a spreadsheet in a European locale, saved as CSV UTF-8 with\n"
    "  fields separated by ;, into a collection in code page 1252:\n"
    "    kestrelbook-csv import -d ';' -e CP1252 sheet.csv\n"
    "  a collection typed on a console in code page 850, for a spreadsheet that\n"
    "  reads UTF-8 when the file begins with a byte-order mark:\n"
    "    kestrelbook-csv export -e CP850 --bom books.csv\n"
    "\n"
    "Exit status: 0 done, 1 failed (nothing written), 2 wrong command line.\n";

// A wrong command line: its text says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the tool's name, the problem and then the whole usage text to err, and returns kUsage;
// every command-line fault in this file ends here.
int usageError(Output& output, std::string_view problem) {
  output.err.append(kName).append(": ").append(problem).append("\n").append(kUsageText);
  return kUsage;
}

// The delimiter a -d value names: one ASCII character, or tab.
char parseDelimiter(std::string_view value) {
  // Both spellings give a tab. They are checked before the one-character rule, since each is
  // longer than one byte.
  if (value == "tab" || value == "\\t") {
    return '\t';
  }
  // A single byte is required, and it must be below 0x80: a character of several bytes fails on
  // its size, a lone high byte on its value.
  if (value.size() != 1 || static_cast<unsigned char>(value[0]) >= 0x80) {
    throw UsageError("the delimiter must be one ASCII character, or tab: " + std::string(value));
  }
  // The scan already stops at a quote, CR and LF and gives each its own meaning, so none of them
  // can also separate fields.
  if (value[0] == '"' || value[0] == '\r' || value[0] == '\n') {
    throw UsageError("the delimiter cannot be a quote or a line end");
  }
  return value[0];
}

Encoding parseEncoding(std::string_view value) {
  // Encoding::open answers an empty optional for a name it does not know; the error then lists
  // every available name, one space apart.
  if (std::optional<Encoding> encoding = Encoding::open(value)) {
    return std::move(*encoding);
  }
  std::string names;
  for (std::string_view name : Encoding::available()) {
    names.append(names.empty() ? "" : " ").append(name);
  }
  throw UsageError("unknown encoding " + std::string(value) + "; the encodings: " + names);
}

// The command line after the command: options (-d, -t, -e, --bom,
// --line-breaks; a long option's value also after "="), and file names, the
// options ending at "--".
Command parseCommand(const std::vector<std::string>& args) {
  // runTool calls this only after checking that args[0] is export or import, so args is never
  // empty here.
  Command command;
  command.isExport = args[0] == "export";
  bool options = true;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be an option and counts as a file name, as does every argument
    // after "--".
    if (!options || arg.size() < 2 || arg[0] != '-') {
      command.files.push_back(arg);
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    // "--name=value" splits at the first '=', and "-dX" splits after two bytes. So "-tx" or
    // "--bom=1" carries a value, misses the -t and --bom branches below (which require none) and
    // is refused as an unknown option.
    if (const std::size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != arg.npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    } else if (arg.size() > 2 && arg[1] != '-') {
      name = arg.substr(0, 2);  // a short option with its value attached
      value = arg.substr(2);
    }
    // Uses a value attached to the option if there is one. Otherwise it takes the next argument
    // and advances i past it, so the loop does not read it again as a file; with nothing left it
    // throws, for example "-d needs a value".
    const auto takeValue = [&]() {
      if (value) {
        return *value;
      }
      if (i + 1 == args.size()) {
        throw UsageError(name + " needs a value");
      }
      return args[++i];
    };
    if (name == "--") {
      options = false;
    } else if (name == "-d" || name == "--delimiter") {
      command.dialect.delimiter = parseDelimiter(takeValue());
    } else if (name == "-t" && !value) {
      command.dialect.delimiter = '\t';
    } else if (name == "-e" || name == "--encoding") {
      command.encoding = parseEncoding(takeValue());
    } else if (name == "--bom" && !value) {
      // On import a UTF-8 byte-order mark is skipped with or without it.
      command.dialect.byteOrderMark = command.isExport;
    } else if (name == "--line-breaks" && !command.isExport) {
      // This branch is taken only on import. On export, --line-breaks falls through to the
      // unknown-option error.
      if (takeValue() != "space") {
        throw UsageError("--line-breaks takes the value space");
      }
      command.dialect.lineBreaksAsSpaces = true;
    } else {
      // The message quotes the argument whole, including any attached value, and names the
      // command, for example "unknown option -x for import".
      throw UsageError("unknown option " + arg + " for " + args[0]);
    }
  }
  // export takes at most one file, import exactly one.
  if (command.files.size() > 1 || (!command.isExport && command.files.empty())) {
    throw UsageError("wrong number of arguments for " + args[0]);
  }
  return command;
}

}  // namespace

int runTool(const std::vector<std::string>& args, FileSystem& files, const std::string& root,
            Output& output) {
  if (args.empty()) {
    return usageError(output, "no command given");
  }
  const std::string& name = args[0];
  // --help and --version answer only when given alone; "--help x" reaches the check below and is
  // reported as a wrong number of arguments.
  if (name == "--help" && args.size() == 1) {
    output.out.append(kUsageText).append("\n").append(kHelpText);
    return kDone;
  }
  if (name == "--version" && args.size() == 1) {
    // KESTREL_VERSION is a string literal, joined at compile time with the space and the newline
    // around it.
    output.out.append(kName).append(" " KESTREL_VERSION "\n");
    return kDone;
  }
  if (name != "export" && name != "import") {
    const bool known = name == "--help" || name == "--version";
    return usageError(output,
                      known ? "wrong number of arguments for " + name : "unknown command " + name);
  }
  Command command;
  try {
    command = parseCommand(args);
  } catch (const UsageError& error) {
    return usageError(output, error.what());
  }
  // The pointer is taken only now, into this local Command, which lives until runTool returns. A
  // pointer taken inside parseCommand would have pointed into that function's own object.
  if (command.encoding) {
    command.dialect.encoding = &*command.encoding;
  }
  try {
    // Book's constructor can throw, for example when the data folder is missing; the
    // std::exception handler below reports it.
    Book book(files, root);
    // The line goes to the terminal of standard error, and is erased before
    // any message is written; an export to a terminal shows its rows alone.
    Progress progress;
    // The progress line is off only for an export to standard output while standard output is
    // itself a terminal; an empty Write means no line is drawn.
    const bool toTerminal =
        !command.isExport || !command.files.empty() || !output.standardOutputIsTerminal;
    // The line is kept in a named local, so it exists for the whole export or import.
    const ProgressLine line =
        progressLine(command.isExport ? "Exporting" : "Importing",
                     command.isExport ? book.recordFilePath() : command.files[0], progress,
                     toTerminal ? output.toTerminal : ProgressLine::Write());
    return command.isExport ? exportRecords(book, command, output, progress)
                            : importRecords(book, command, output, progress);
  } catch (const StandardOutputFailure& error) {
    // A failure on standard output gets no "nothing was exported" suffix: pieces of the export may
    // already have gone out.
    output.err.append(kName).append(": ").append(error.what()).append("\n");
    return kFailed;
  } catch (const std::exception& error) {
    // Every other failure is the error's message followed by a suffix saying that nothing was
    // exported or imported.
    output.err.append(kName).append(": ").append(error.what());
    output.err.append(command.isExport ? "; nothing was exported\n" : "; nothing was imported\n");
    return kFailed;
  }
}

}  // namespace kestrel::csv
