#include "screens/program.h"

#include "base/fatal_error.h"
#include "book/book_answers.h"

namespace kestrel {

namespace {

// The one failure the program reports and survives: a file that cannot be
// opened or created. The data in memory stay as they are. A save or removal
// that found another program's version of its file in place, and kept it,
// leaves the notice that says where.
void reportUnlessDone(Program& program, bool done, const std::string& path = "") {
  if (const std::string& kept = program.book.keptVersion(); !path.empty() && !kept.empty()) {
    program.notice = "Another program changed " + path +
                     " while Kestrelbook ran; its version is kept in " + kept;
  }
  if (!done) {
    program.console.writeLine(program.config.label("ferror"));
  }
}

}  // namespace

void loadConfiguration(Program& program) {
  // A configuration file that cannot be read ends the program; defaults that
  // cannot be written are the survivable failure.
  if (!readConfigurationOrEnd(program.book)) {
    reportUnlessDone(program, savedUnlessBroken(program.book.saveConfiguration()));
  }
}

void saveConfiguration(Program& program) {
  reportUnlessDone(program, savedUnlessBroken(program.book.saveConfiguration()),
                   program.book.configFilePath());
}

void loadRecords(Program& program) {
  reportUnlessDone(program, readUnlessBroken(program.book.loadRecords()));
  if (const Status padding = program.book.checkPadding(); !padding.ok()) {
    throw FatalError(padding.description());
  }
}

void saveRecords(Program& program) {
  reportUnlessDone(program, savedUnlessBroken(program.book.saveRecords()),
                   program.book.recordFilePath());
}

void removeRecordFile(Program& program) {
  const Status status = program.book.removeRecordFile();
  // A removal that failed under way ends the program, naming the path.
  if (status.isIoError()) {
    throw FatalError(status.description());
  }
  reportUnlessDone(program, status.ok(), program.book.recordFilePath());
}

}  // namespace kestrel
