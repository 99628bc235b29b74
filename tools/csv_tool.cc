#include "tools/csv_tool.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "book/book.h"
#include "config/configuration.h"
#include "tools/csv.h"
#include "tools/encoding.h"

namespace kestrel::csv {

namespace {

constexpr std::string_view kName = "kestrelbook-csv";

constexpr std::string_view kUsageText =
    "usage: kestrelbook-csv export [-d CHAR | -t] [-e NAME] [--bom] [FILE]\n"
    "       kestrelbook-csv import [-d CHAR | -t] [-e NAME] [--line-breaks space] FILE\n"
    "       kestrelbook-csv --help | --version\n";

constexpr std::string_view kHelpText =
    "Moves the records of a Kestrelbook folder to and from CSV (RFC 4180).\n"
    "Run it in the folder that holds Kestrelbook.cfg and dBase.\n"
    "\n"
    "  export [FILE]  writes the records as CSV to FILE, or to standard output:\n"
    "                 a header row of the column names, one row a record\n"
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

// A command line taken apart.
struct Command {
  bool isExport = false;
  std::vector<std::string> files;
  Dialect dialect;
  std::optional<Encoding> encoding;
};

// A failure that ends the run with exit status 1; its text is the message.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The records of the folder's record file; none when there is no file.
void readRecords(Book& book) {
  if (!book.loadRecords()) {
    throw Failure("cannot read the record file " + book.recordFilePath());
  }
}

// Takes the working folder's lock, which the program holds while it runs,
// so that an import and the program never save over each other's changes,
// and removes what crashed saves left; throws Failure when the lock cannot be had.
void lockWorkingFolder(Book& book) {
  const Status status = book.lock();
  if (status.isHeldElsewhere()) {
    throw Failure("Kestrelbook, or another import, is using this folder; end it first");
  }
  if (!status.ok()) {
    throw Failure("cannot lock this folder: " + status.description());
  }
}

// The line of the record file on which a field of a record lies, when the
// file holds each record's fields one a line, as the program writes it.
std::uint64_t recordFileLine(const RecordTable& table, std::uint32_t record, std::uint32_t field) {
  std::uint64_t line = field;
  for (std::uint32_t r = 0; r + 1 < record; ++r) {
    line += table.fieldCount(r) + 1;
  }
  return line;
}

int exportRecords(Book& book, const Command& command, Output& output) {
  // The configuration file's, or the defaults when there is none (which the
  // tool does not write: that is the program's first start).
  book.readConfiguration();
  readRecords(book);
  std::string csv;
  try {
    csv = formatCsv(book.config.columnNames, book.records, command.dialect);
  } catch (const ExportError& error) {
    if (error.record() == 0) {
      throw Failure(book.configFilePath() + ": column name " + std::to_string(error.field()) +
                    ": " + error.what());
    }
    throw Failure(book.recordFilePath() + ": line " +
                  std::to_string(recordFileLine(book.records, error.record(), error.field())) +
                  " (record " + std::to_string(error.record()) + ", field " +
                  std::to_string(error.field()) + "): " + error.what());
  }
  if (command.files.empty()) {
    output.out += csv;
    return kDone;
  }
  const std::string& file = command.files[0];
  const Status status = replaceFile(book.files(), file, csv);
  if (status.isIoError()) {
    throw Failure("unable to write to stream");
  }
  if (!status.ok()) {
    throw Failure("cannot create " + file);
  }
  return kDone;
}

int importRecords(Book& book, const Command& command, Output& output) {
  const std::string& file = command.files[0];
  lockWorkingFolder(book);
  book.readConfiguration();
  std::string content;
  const Status read = book.files().readFile(file, content);
  if (read.isIoError()) {
    throw Failure("unable to read from stream");
  }
  if (!read.ok()) {
    throw Failure("cannot read " + file);
  }
  std::vector<Record> added;
  try {
    added = recordsFromCsv(content, book.config.columnNames, command.dialect);
  } catch (const CsvError& error) {
    const std::string field =
        error.field() > 0 ? ", field " + std::to_string(error.field()) : std::string();
    throw Failure(file + ": line " + std::to_string(error.line()) + field + ": " + error.what());
  }
  if (!added.empty()) {
    readRecords(book);
    for (const Record& record : added) {
      book.records.append(record);
    }
    if (!book.saveRecords()) {
      throw Failure("cannot create the record file " + book.recordFilePath() +
                    " (the folder dBase must exist)");
    }
    if (!book.keptVersion().empty()) {
      output.err.append(kName).append(": another program changed ").append(book.recordFilePath());
      output.err.append(" while the import ran; its version is kept in ");
      output.err.append(book.keptVersion()).append("\n");
    }
  }
  output.out += std::to_string(added.size()) + (added.size() == 1 ? " record" : " records") +
                " added to " + book.recordFilePath() + "\n";
  return kDone;
}

int usageError(Output& output, std::string_view problem) {
  output.err.append(kName).append(": ").append(problem).append("\n").append(kUsageText);
  return kUsage;
}

// The delimiter a -d value names: one ASCII character, or tab.
char parseDelimiter(std::string_view value) {
  if (value == "tab" || value == "\\t") {
    return '\t';
  }
  if (value.size() != 1 || static_cast<unsigned char>(value[0]) >= 0x80) {
    throw UsageError("the delimiter must be one ASCII character, or tab: " + std::string(value));
  }
  if (value[0] == '"' || value[0] == '\r' || value[0] == '\n') {
    throw UsageError("the delimiter cannot be a quote or a line end");
  }
  return value[0];
}

Encoding parseEncoding(std::string_view value) {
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
  Command command;
  command.isExport = args[0] == "export";
  bool options = true;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options || arg.size() < 2 || arg[0] != '-') {
      command.files.push_back(arg);
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (const std::size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != arg.npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    } else if (arg.size() > 2 && arg[1] != '-') {
      name = arg.substr(0, 2);  // a short option with its value attached
      value = arg.substr(2);
    }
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
      if (takeValue() != "space") {
        throw UsageError("--line-breaks takes the value space");
      }
      command.dialect.lineBreaksAsSpaces = true;
    } else {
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
  if (name == "--help" && args.size() == 1) {
    output.out.append(kUsageText).append("\n").append(kHelpText);
    return kDone;
  }
  if (name == "--version" && args.size() == 1) {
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
  if (command.encoding) {
    command.dialect.encoding = &*command.encoding;
  }
  try {
    Book book(files, root);
    return command.isExport ? exportRecords(book, command, output)
                            : importRecords(book, command, output);
  } catch (const std::exception& error) {
    output.err.append(kName).append(": ").append(error.what());
    output.err.append(command.isExport ? "; nothing was exported\n" : "; nothing was imported\n");
    return kFailed;
  }
}

}  // namespace kestrel::csv
