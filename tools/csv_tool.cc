#include "tools/csv_tool.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "book/book.h"
#include "config/configuration.h"
#include "tools/csv.h"

namespace kestrel::csv {

namespace {

constexpr std::string_view kName = "kestrelbook-csv";

constexpr std::string_view kUsageText =
    "usage: kestrelbook-csv export [FILE]\n"
    "       kestrelbook-csv import FILE\n"
    "       kestrelbook-csv --help | --version\n";

constexpr std::string_view kHelpText =
    "Moves the records of a Kestrelbook folder to and from CSV (RFC 4180).\n"
    "Run it in the folder that holds Kestrelbook.cfg and dBase.\n"
    "\n"
    "  export [FILE]  writes the records as CSV to FILE, or to standard output:\n"
    "                 a header row of the column names, one row a record\n"
    "  import FILE    appends the rows of the CSV file FILE to the record file;\n"
    "                 a first row of the column names is skipped\n"
    "  --help         shows this help\n"
    "  --version      shows the version\n"
    "\n"
    "Exit status: 0 done, 1 failed (nothing written), 2 wrong command line.\n";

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

int exportRecords(Book& book, const std::vector<std::string>& args, Output& output) {
  // The configuration file's, or the defaults when there is none (which the
  // tool does not write: that is the program's first start).
  book.readConfiguration();
  readRecords(book);
  const std::string csv = formatCsv(book.config.columnNames, book.records);
  if (args.size() == 1) {
    output.out += csv;
    return kDone;
  }
  const std::string& file = args[1];
  const Status status = replaceFile(book.files(), file, csv);
  if (status.isIoError()) {
    throw Failure("unable to write to stream");
  }
  if (!status.ok()) {
    throw Failure("cannot create " + file);
  }
  return kDone;
}

int importRecords(Book& book, const std::string& file, Output& output) {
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
    added = recordsFromCsv(content, book.config.columnNames);
  } catch (const CsvError& error) {
    throw Failure(file + ": line " + std::to_string(error.line()) + ": " + error.what());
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
  }
  output.out += std::to_string(added.size()) + (added.size() == 1 ? " record" : " records") +
                " added to " + book.recordFilePath() + "\n";
  return kDone;
}

int usageError(Output& output, std::string_view problem) {
  output.err.append(kName).append(": ").append(problem).append("\n").append(kUsageText);
  return kUsage;
}

}  // namespace

int runTool(const std::vector<std::string>& args, FileSystem& files, Output& output) {
  if (args.empty()) {
    return usageError(output, "no command given");
  }
  const std::string& command = args[0];
  if (command == "--help" && args.size() == 1) {
    output.out.append(kUsageText).append("\n").append(kHelpText);
    return kDone;
  }
  if (command == "--version" && args.size() == 1) {
    output.out.append(kName).append(" " KESTREL_VERSION "\n");
    return kDone;
  }
  const bool isExport = command == "export" && args.size() <= 2;
  const bool isImport = command == "import" && args.size() == 2;
  if (!isExport && !isImport) {
    const bool known =
        command == "export" || command == "import" || command == "--help" || command == "--version";
    return usageError(
        output, known ? "wrong number of arguments for " + command : "unknown command " + command);
  }
  try {
    Book book(files, ".");
    return isExport ? exportRecords(book, args, output) : importRecords(book, args[1], output);
  } catch (const std::exception& error) {
    output.err.append(kName).append(": ").append(error.what());
    output.err.append(isImport ? "; nothing was imported\n" : "; nothing was exported\n");
    return kFailed;
  }
}

}  // namespace kestrel::csv
