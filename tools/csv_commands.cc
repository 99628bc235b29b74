#include "tools/csv_commands.h"

#include <atomic>
#include <memory>

#include "tools/csv_import.h"
#include "tools/csv_rows.h"

namespace kestrel::csv {

namespace {

// Said when the records' folder is missing.
constexpr char kFolderHint[] = " (the folder dBase must exist)";

// Each failure to open, read, create or write a file names the file and
// gives the system's reason.
[[noreturn]] void fail(std::string_view what, const std::string& path, const std::string& reason) {
  throw Failure(std::string(what) + " " + path + ": " + reason);
}

// The configuration file's settings, or the defaults when there is none
// (which the tool does not write: that is the program's first start).
// Throws Failure when the file is there but cannot be read.
void readConfiguration(Book& book) {
  if (const Status status = book.readConfiguration(); !status.ok() && !status.isNotFound()) {
    fail("cannot read the configuration file", book.configFilePath(), status.description());
  }
}

// The records of the folder's record file; none when there is no file.
// Throws Failure when the file cannot be opened or read.
void readRecords(Book& book) {
  if (const Status status = book.loadRecords(); !status.ok()) {
    fail("cannot read the record file", book.recordFilePath(), status.description());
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
  if (const Status files = book.checkFiles(); !files.ok()) {
    throw Failure(files.description());
  }
}

// An export never writes over the book it reads: its output, through
// whatever name or link, is neither the record file nor the configuration
// file. Throws Failure, before anything is written, when it is.
void refuseBookFiles(Book& book, const std::string& file) {
  FileIdentity output;
  if (!book.files().identify(file, output).ok()) {
    return;  // nothing there yet, or nothing that a file of the book could be
  }
  for (const std::string* path : {&book.recordFilePath(), &book.configFilePath()}) {
    FileIdentity own;
    if (book.files().identify(*path, own).ok() && own.device == output.device &&
        own.file == output.file) {
      throw Failure(file + " is this folder's " + *path + ", which an export never writes over");
    }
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

// A piece of output for standard output, as the caller takes it.
Status toStandardOutput(Output& output, std::string_view piece) {
  if (!output.toStandardOutput) {
    output.out.append(piece);
    return Status();
  }
  return output.toStandardOutput(piece) ? Status() : Status::ioError("standard output");
}

// The CSV of the book's records, handed to write as it is made, its rows
// width fields wide when given (see writeCsv). Throws Failure, naming the
// file and the place, for a text that does not convert.
Status writeBookCsv(Book& book, const Command& command,
                    const std::function<Status(std::string_view)>& write, std::size_t width,
                    Progress& progress) {
  try {
    return writeCsv(book.config.columnNames, book.records, command.dialect, write, width,
                    &progress);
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
}

// The CSV file of an import, opened to be read in order: a pipe's bytes are
// read as they come. Throws Failure when it cannot be opened.
std::unique_ptr<ReadableFile> openCsv(Book& book, const std::string& path) {
  std::unique_ptr<ReadableFile> file;
  if (const Status opened = book.files().openStream(path, file); !opened.ok()) {
    fail("cannot read", path, opened.description());
  }
  return file;
}

// The lines of the next records of an import; false after the last. Throws
// Failure, with the place, for a CSV file that cannot become records or be read.
bool nextRecords(CsvImport& rows, const std::string& path, std::string_view& lines) {
  try {
    return rows.next(lines);
  } catch (const ReadError& error) {
    fail("cannot read", path, error.what());
  } catch (const CsvError& error) {
    const std::string field =
        error.field() > 0 ? ", field " + std::to_string(error.field()) : std::string();
    throw Failure(path + ": line " + std::to_string(error.line()) + field + ": " + error.what());
  }
}

// The CSV of a book: straight from its record file's lines, read as cat
// would read them; or from its records loaded, as the program loads them,
// with a code page, or for a file with a line that ends in a lone CR.
class BookCsv {
 public:
  BookCsv(Book& book, const Command& command, Progress& progress)
      : book_(book), command_(command), progress_(progress) {
    if (command.dialect.encoding) {
      load();
      return;
    }
    const std::string& path = book.recordFilePath();
    if (!book.files().exists(path)) {
      return;  // no records: the header alone
    }
    if (const Status opened = book.files().openForReading(path, file_); !opened.ok()) {
      fail("cannot read the record file", path, opened.description());
    }
  }

  // Hands the CSV to write, its rows width fields wide when given (see
  // writeCsv). Throws NotPlainFile, once, when it gave write something and
  // then found the file must be loaded: the caller throws away what it got
  // and asks again.
  Status write(const std::function<Status(std::string_view)>& write, std::size_t width = 0) {
    progress_.restart();
    if (loaded_) {
      return writeBookCsv(book_, command_, write, width, progress_);
    }
    bool handedOn = false;
    try {
      const Status status = writeFileCsv(
          book_.config.columnNames, file_.get(), command_.dialect,
          [&](std::string_view piece) {
            handedOn = true;
            return write(piece);
          },
          width, &progress_);
      // A save of the program renames a new file into place, and this one
      // reads on in the old; another program's rewrite in place is caught.
      if (status.ok() && file_ && !file_->unchanged()) {
        throw Failure("the record file " + book_.recordFilePath() +
                      " changed while it was read; export again");
      }
      return status;
    } catch (const ReadError& error) {
      fail("cannot read the record file", book_.recordFilePath(), error.what());
    } catch (const NotPlainFile&) {
      file_.reset();
      load();
      if (handedOn) {
        throw;
      }
      return writeBookCsv(book_, command_, write, width, progress_);
    }
  }

 private:
  void load() {
    readRecords(book_);
    loaded_ = true;
  }

  Book& book_;
  const Command& command_;
  Progress& progress_;
  std::unique_ptr<ReadableFile> file_;  // none when there is no record file
  bool loaded_ = false;
};

}  // namespace

int exportRecords(Book& book, const Command& command, Output& output, Progress& progress) {
  // Without the folder there is no book to export, not an empty one.
  if (!book.files().exists(book.recordFolderPath())) {
    throw Failure("there is no folder " + book.recordFolderPath() + " here" + kFolderHint);
  }
  readConfiguration(book);
  if (FileIdentity records; book.files().identify(book.recordFilePath(), records).ok()) {
    progress.total = records.size;
  }
  BookCsv csv(book, command, progress);
  if (command.files.empty()) {
    if (!csv.write([&](std::string_view piece) { return toStandardOutput(output, piece); }).ok()) {
      throw StandardOutputFailure();
    }
    return kDone;
  }
  const std::string& file = command.files[0];
  refuseBookFiles(book, file);
  // A device, a terminal or a FIFO is written where it is: no new file may
  // take its place.
  std::unique_ptr<WritableFile> special;
  if (Status opened = book.files().openSpecialFile(file, special); !opened.ok()) {
    throw Failure("cannot open " + file + ": " + opened.description());
  }
  if (special) {
    const Status written =
        csv.write([&](std::string_view piece) { return special->append(piece); });
    const Status closed = special->close();
    if (!written.ok() || !closed.ok()) {
      fail("cannot write", file, (written.ok() ? closed : written).description());
    }
    return kDone;
  }
  // A new file may be thrown away: its rows are first made as wide as the
  // columns, which spares a pass over every record's fields, unless a record
  // has more fields than columns or the record file must be loaded after
  // all; then the file is made again.
  std::size_t width = std::max<std::size_t>(book.config.columnNames.size(), 1);
  Status status;
  for (;;) {
    try {
      status = replaceFile(book.files(), file, [&](WritableFile& made) {
        return csv.write([&](std::string_view piece) { return made.append(piece); }, width);
      });
      break;
    } catch (const WiderRecord&) {
      width = 0;  // found with a look at every record
    } catch (const NotPlainFile&) {
      // the file is made again, from the loaded records
    }
  }
  if (!status.ok()) {
    fail(status.isIoError() ? "cannot write" : "cannot create", file, status.description());
  }
  return kDone;
}

int importRecords(Book& book, const Command& command, Output& output, Progress& progress) {
  const std::string& file = command.files[0];
  lockWorkingFolder(book);
  readConfiguration(book);
  const std::unique_ptr<ReadableFile> csv = openCsv(book, file);
  progress.total = csv->identity().size;
  CountedFile counted(*csv, progress.bytes);
  CsvImport rows(counted, book.config.columnNames, command.dialect);
  // The records of each span are counted as they are handed on.
  const auto next = [&](std::string_view& lines) {
    const bool got = nextRecords(rows, file, lines);
    progress.records.store(rows.records(), std::memory_order_relaxed);
    return got;
  };
  // The record file is read, and written anew, only for a first record; the
  // rest of the CSV file is read while the new record file is written.
  std::string_view lines;
  bool more = true;
  while ((more = next(lines)) && lines.empty()) {
  }
  if (more) {
    readRecords(book);
    const Status saved = book.saveRecords([&](WritableFile& records) {
      for (; more; more = next(lines)) {
        if (Status status = records.append(lines); !status.ok()) {
          return status;
        }
      }
      // Another program's rewrite of the CSV file in place meanwhile would
      // have given records of two versions.
      if (!csv->unchanged()) {
        throw Failure(file + " changed while it was read; import again");
      }
      return Status();
    });
    if (!saved.ok()) {
      // The folder is the user's to make; only its absence gets the hint.
      const bool noFolder = !book.files().exists(book.recordFolderPath());
      fail(saved.isIoError() ? "cannot write the record file" : "cannot create the record file",
           book.recordFilePath(), saved.description() + (noFolder ? kFolderHint : ""));
    }
    if (!book.keptVersion().empty()) {
      output.err.append(kName).append(": another program changed ").append(book.recordFilePath());
      output.err.append(" while the import ran; its version is kept in ");
      output.err.append(book.keptVersion()).append("\n");
    }
  }
  const std::uint64_t added = rows.records();
  output.out += std::to_string(added) + (added == 1 ? " record" : " records") + " added to " +
                book.recordFilePath() + "\n";
  return kDone;
}

}  // namespace kestrel::csv
