// Deleting the whole database after a confirmation. The configuration, with
// its learned characters, stays as it is.
#include "screens/screens.h"

namespace kestrel {

Screen deleteDatabase(Program& program) {
  ScreenConsole& console = program.console;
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
  if (readYesOrNo(console)) {
    program.deleteAll();
    program.clearScreen();
    return screen::MainMenu{};
  }
  program.clearScreen();
  return screen::MainMenu{};
}

}  // namespace kestrel
