#include "tools/csv_tool.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "config/config_file.h"
#include "config/configuration.h"
#include "store/record_file.h"
#include "tools/csv.h"

namespace kestrel::csv {

namespace {

constexpr std::string_view kName = "kestrelbook-csv";
constexpr std::string_view kConfigFile = "Kestrelbook.cfg";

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

// The configuration of the folder: the file's, or the defaults when there is
// none (which the tool does not write: that is the program's first start).
Configuration readConfiguration(FileSystem& files) {
  std::optional<Configuration> config = readConfigurationFile(files, std::string(kConfigFile));
  return config ? std::move(*config) : defaultConfiguration();
}

// The records of the folder's record file; none when there is no file.
RecordTable readRecords(FileSystem& files, const Configuration& config) {
  RecordTable table;
  const std::string path = recordFilePath();
  if (readRecordFile(files, path, config.columnCount(), table) == RecordFileState::kUnreadable) {
    throw Failure("cannot read the record file " + path);
  }
  return table;
}

// Takes the working folder's lock, which the program holds while it runs,
// so that an import and the program never save over each other's changes;
// throws Failure when the lock cannot be had.
std::unique_ptr<FolderLock> lockWorkingFolder(FileSystem& files) {
  LockAttempt attempt = files.lockFolder(".");
  if (attempt.heldElsewhere) {
    throw Failure("Kestrelbook, or another import, is using this folder; end it first");
  }
  if (!attempt.lock) {
    throw Failure("cannot lock this folder: " + attempt.failure);
  }
  return std::move(attempt.lock);
}

int exportRecords(FileSystem& files, const std::vector<std::string>& args, Output& output) {
  const Configuration config = readConfiguration(files);
  const std::string csv = formatCsv(config.columnNames, readRecords(files, config));
  if (args.size() == 1) {
    output.out += csv;
    return kDone;
  }
  const std::string& file = args[1];
  if (!replaceFile(files, file, csv)) {
    throw Failure("cannot create " + file);
  }
  return kDone;
}

int importRecords(FileSystem& files, const std::string& file, Output& output) {
  const std::unique_ptr<FolderLock> lock = lockWorkingFolder(files);
  // With the lock held no one else is saving, so a temporary file beside the
  // record file is what a crashed save left.
  removeStaleTemporaries(files, recordFilePath());
  const Configuration config = readConfiguration(files);
  std::optional<std::string> content = files.readFile(file);
  if (!content) {
    throw Failure("cannot read " + file);
  }
  std::vector<Record> added;
  try {
    added = recordsFromCsv(*content, config.columnNames);
  } catch (const CsvError& error) {
    throw Failure(file + ": line " + std::to_string(error.line()) + ": " + error.what());
  }
  if (!added.empty()) {
    RecordTable table = readRecords(files, config);
    for (const Record& record : added) {
      table.append(record);
    }
    const std::string path = recordFilePath();
    if (!writeRecordFile(files, path, table)) {
      throw Failure("cannot create the record file " + path + " (the folder dBase must exist)");
    }
  }
  output.out += std::to_string(added.size()) + (added.size() == 1 ? " record" : " records") +
                " added to " + recordFilePath() + "\n";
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
    return isExport ? exportRecords(files, args, output) : importRecords(files, args[1], output);
  } catch (const std::exception& error) {
    output.err.append(kName).append(": ").append(error.what());
    output.err.append(isImport ? "; nothing was imported\n" : "; nothing was exported\n");
    return kFailed;
  }
}

}  // namespace kestrel::csv
