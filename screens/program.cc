#include "screens/program.h"

#include <algorithm>

#include "base/fatal_error.h"
#include "base/progress_line.h"
#include "book/book_answers.h"

namespace kestrel {

// The one way to the book's files from the program state's operations.
struct ProgramFiles {
  static Book& of(Program& program) { return program.book_; }
};

namespace {

Book& bookOf(Program& program) {
  return ProgramFiles::of(program);
}

// Adds a line to text, the lines parted by line ends.
void addLine(std::string& text, const std::string& line) {
  text.append(text.empty() ? "" : "\n").append(line);
}

// The one failure the program reports and survives: a file that cannot be
// opened or created. The data in memory stay as they are. A save or removal
// that found another program's version of its file in place, and kept it,
// leaves the notice that says where. Answers done.
bool reportUnlessDone(Program& program, bool done, const std::string& path = "") {
  if (const std::string& kept = bookOf(program).keptVersion(); !path.empty() && !kept.empty()) {
    addLine(program.notice, "Another program changed " + path +
                                " while Kestrelbook ran; its version is kept in " + kept);
  }
  if (!done) {
    const std::string line(program.config.label("ferror"));
    program.console.writeLine(line);
    addLine(program.failuresOnScreen, line);
  }
  return done;
}

// A save's answer: done; or the ferror line, the data in memory kept as they
// are, for a file that could not be created and as well for a save broken
// off part-way (the disk full, say). That one leaves the file as it was, its
// new version written aside and removed, and the line below the ferror line
// gives the path and the system's reason. Answers done.
bool savedOrReported(Program& program, const Status& status, const std::string& path) {
  const bool done = reportUnlessDone(program, status.ok(), path);
  if (status.isIoError()) {
    const std::string line = path + ": " + status.description();
    program.console.writeLine(line);
    addLine(program.failuresOnScreen, line);
  }
  return done;
}

// After a save or removal of the record file: the records are on the disk,
// or not, and the main menu says why not when it can tell.
void recordsSaved(Program& program, bool done) {
  program.recordsUnsaved = !done;
  if (done) {
    program.saveWarning.clear();
  } else {
    checkRecordFile(program);
  }
}

}  // namespace

void checkRecordFile(Program& program) {
  Book& book = bookOf(program);
  const Status status = book.checkRecordFileWritable();
  constexpr char kWhatToDo[] = "start Kestrelbook in the folder where your records are";
  if (status.isNotFound()) {
    program.saveWarning = "Records cannot be saved here: there is no folder " +
                          book.recordFolderPath() + "; create it, or " + kWhatToDo;
  } else if (!status.ok()) {
    program.saveWarning = "Records cannot be saved here: " + book.recordFilePath() + ": " +
                          status.description() + "; allow writing to it, or " + kWhatToDo;
  } else {
    program.saveWarning.clear();
  }
}

void lockWorkingFolder(Program& program) {
  Book& book = bookOf(program);
  const Status status = book.lock();
  if (status.isHeldElsewhere()) {
    throw FatalError(
        "another copy of Kestrelbook is using this folder; end that copy first, or start this "
        "one in another folder");
  }
  if (!status.ok()) {
    throw FatalError("cannot lock this folder against a second copy of Kestrelbook: " +
                     status.description());
  }
  // Another user's link, a FIFO, a device or a folder at a file's name ends
  // the start, before anything is read, written or removed through it.
  if (const Status files = book.checkFiles(); !files.ok()) {
    throw FatalError(files.description());
  }
}

void Program::clearScreen() {
  console.console_.clearScreen();
  if (!failuresOnScreen.empty()) {
    addLine(notice, failuresOnScreen);
    failuresOnScreen.clear();
  }
}

bool Program::fitsAField(std::string_view line) {
  return line != kRecordSeparator && line.find_first_of("\r\n") == std::string_view::npos;
}

bool Program::insertRecord(const Record& record) {
  if (!std::all_of(record.begin(), record.end(), fitsAField)) {
    return false;
  }
  book_.records.append(record);
  saveRecords(*this);
  return true;
}

void Program::replaceFields(std::uint32_t index, const std::vector<std::string>& replies) {
  for (std::uint32_t field = 0; field < replies.size(); ++field) {
    if (!replies[field].empty() && fitsAField(replies[field])) {
      book_.records.replaceField(index, field, replies[field]);
    }
  }
  saveRecords(*this);
}

void Program::deleteRecord(std::uint32_t index) {
  book_.records.remove(index);
  if (records.empty()) {
    removeRecordFile(*this);
  } else {
    saveRecords(*this);
  }
}

void Program::deleteAll() {
  book_.records.clear();
  removeRecordFile(*this);
}

void Program::learnCharacter(unsigned char byte, unsigned char lower) {
  book_.config.specialCharacters[byte] = lower;
  saveConfiguration(*this);
}

void beginScreen(Program& program) {
  program.failuresOnScreen.clear();
  if (!program.notice.empty()) {
    program.console.writeLine(program.notice);
    program.notice.clear();
  }
}

void loadConfiguration(Program& program) {
  // A configuration file that cannot be read ends the program; defaults that
  // cannot be written are the survivable failure.
  if (!readConfigurationOrEnd(bookOf(program))) {
    savedOrReported(program, bookOf(program).saveConfiguration(), bookOf(program).configFilePath());
  }
}

void saveConfiguration(Program& program) {
  program.configUnsaved = !savedOrReported(program, bookOf(program).saveConfiguration(),
                                           bookOf(program).configFilePath());
}

namespace {

// A line on the terminal telling how far the record file's load or save is,
// while it takes more than half a second.
ProgressLine recordFileProgress(Program& program, const char* doing) {
  return ProgressLine(
      [&program, doing] {
        const Book::Progress now = bookOf(program).progress();
        return std::string(doing) + " " + bookOf(program).recordFilePath() + ": " +
               byteProgress(now.done, now.total);
      },
      program.console.progressWriter());
}

}  // namespace

void loadRecords(Program& program) {
  Status loaded;
  {
    ProgressLine progress = recordFileProgress(program, "Reading");
    loaded = bookOf(program).loadRecords();
  }
  reportUnlessDone(program, readUnlessBroken(loaded));
  if (const Status padding = bookOf(program).checkPadding(); !padding.ok()) {
    throw FatalError(padding.description());
  }
}

void saveRecords(Program& program) {
  Status saved;
  {
    ProgressLine progress = recordFileProgress(program, "Saving");
    saved = bookOf(program).saveRecords();
  }
  recordsSaved(program, savedOrReported(program, saved, bookOf(program).recordFilePath()));
}

void removeRecordFile(Program& program) {
  const Status status = bookOf(program).removeRecordFile();
  // A removal that failed under way ends the program, naming the path.
  if (status.isIoError()) {
    throw FatalError(status.description());
  }
  recordsSaved(program, reportUnlessDone(program, status.ok(), bookOf(program).recordFilePath()));
}

bool readYesOrNo(ScreenConsole& console) {
  console.discardKeysTypedAhead();
  for (;;) {
    const Key key = console.readKey();
    if (key.pasted()) {
      continue;
    }
    switch (key.code()) {
      case 'y':
      case 'Y':
        return true;
      case 'n':
      case 'N':
        return false;
      default:
        break;
    }
  }
}

}  // namespace kestrel
