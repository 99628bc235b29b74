// Deleting the whole database after a confirmation. The configuration, with
// its learned characters, stays as it is.
#include "screens/screens.h"

namespace kestrel {

Screen deleteDatabase(Program& program) {
  Console& console = program.console;
  const Configuration& config = program.config;
  console.writeLine("\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
  console.writeText(config.label("confirm_deletion"));
  console.writeText("\n");
  console.writeText(config.label("delimiter7"));
  console.writeLine("\n");
  console.writeText(config.text("yes"));
  console.writeLine("\n");
  console.writeText(config.text("no"));
  console.flush();
  // Only a key pressed for this question answers it: where a paste arrives
  // as keystrokes, what came before the question is dropped, and a key that
  // came inside a paste is ignored.
  console.discardKeysTypedAhead();
  for (;;) {
    const Key key = console.readKey();
    if (key.pasted()) {
      continue;
    }
    switch (key.code()) {
      case 'y':
      case 'Y':
        program.records.clear();
        removeRecordFile(program);
        clearScreen(program);
        return screen::MainMenu{};
      case 'n':
      case 'N':
        console.clearScreen();
        return screen::MainMenu{};
      default:
        break;
    }
  }
}

}  // namespace kestrel
