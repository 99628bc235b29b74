#include "screens/program.h"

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
  reportUnlessDone(program, program.book.loadConfiguration());
}

void saveConfiguration(Program& program) {
  reportUnlessDone(program, program.book.saveConfiguration(), program.book.configFilePath());
}

void loadRecords(Program& program) {
  reportUnlessDone(program, program.book.loadRecords());
}

void saveRecords(Program& program) {
  reportUnlessDone(program, program.book.saveRecords(), program.book.recordFilePath());
}

void removeRecordFile(Program& program) {
  reportUnlessDone(program, program.book.removeRecordFile(), program.book.recordFilePath());
}

}  // namespace kestrel
