#include "screens/program.h"

namespace kestrel {

namespace {

// The one failure the program reports and survives: a file that cannot be
// opened or created. The data in memory stay as they are.
void reportUnlessDone(Program& program, bool done) {
  if (!done) {
    program.console.writeLine(program.config.label("ferror"));
  }
}

}  // namespace

void loadConfiguration(Program& program) {
  reportUnlessDone(program, program.book.loadConfiguration());
}

void saveConfiguration(Program& program) {
  reportUnlessDone(program, program.book.saveConfiguration());
}

void loadRecords(Program& program) {
  reportUnlessDone(program, program.book.loadRecords());
}

void saveRecords(Program& program) {
  reportUnlessDone(program, program.book.saveRecords());
}

void removeRecordFile(Program& program) {
  reportUnlessDone(program, program.book.removeRecordFile());
}

}  // namespace kestrel
