#include "screens/screens.h"

namespace kestrel {

namespace {

void writeMenu(Program& program, std::uint32_t count) {
  ScreenConsole& out = program.console;
  const Configuration& config = program.config;
  // The warning takes the first of the empty lines above the title.
  if (program.saveWarning.empty()) {
    out.writeLine("\n\n\n\n\n");
  } else {
    out.writeLine(program.saveWarning);
    out.writeLine("\n\n\n\n");
  }
  out.writeLine(config.label("title"));
  out.writeLine("\n\n\n");
  out.writeLine(config.label("insert"));
  out.writeLine("\n");
  out.writeLine(config.label("select"));
  out.writeLine("\n");
  out.writeLine(config.label("find"));
  out.writeLine("\n");
  out.writeLine(config.label("delete_all"));
  out.writeLine("\n");
  out.writeLine(config.label("exit"));
  out.writeLine(config.label("delimiter1"));
  out.writeLine("\n");
  if (count == 0) {
    out.writeLine(config.label("empty"));
  } else {
    out.writeText(config.label("num_records"));
    out.writeNumber(count);
    out.writeText(".");
  }
  out.flush();
}

}  // namespace

Screen leave(Program& program) {
  ScreenConsole& out = program.console;
  program.clearScreen();
  out.writeLine("\n\n\n\n\n");
  out.writeLine(program.config.label("thanks1"));
  out.writeLine("\n\n");
  out.writeLine(program.config.label("thanks2"));
  out.writeLine("\n");
  out.flush();
  return screen::End{};
}

Screen mainMenu(Program& program) {
  const auto count = static_cast<std::uint32_t>(program.records.size());
  writeMenu(program, count);
  for (;;) {
    const Key read = program.console.readKey();
    const int key = read.code();
    // Pasted text never leaves the program, whatever letters it has. (A
    // pasted "4" opens the delete-all question, which no pasted key answers.)
    if (read.pasted() && (key == 'x' || key == 'X')) {
      continue;
    }
    switch (key) {
      case '1':
        program.clearScreen();
        return screen::InsertRecord{};
      case '2':
      case '3':
      case '4':
        if (count == 0) {
          break;  // nothing to select, find or delete
        }
        program.clearScreen();
        if (key == '2') {
          return screen::SelectRecord{};
        }
        return key == '3' ? Screen(screen::FindRecords{}) : Screen(screen::DeleteDatabase{});
      case 'x':
      case 'X':
        // Changes that are not on the disk are lost only when the user says so.
        return program.unsaved() ? Screen(screen::ConfirmLeaving{}) : leave(program);
      default:
        break;  // not a key of this menu: nothing happens
    }
  }
}

}  // namespace kestrel
