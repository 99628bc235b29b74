// Leaving while changes are not on the disk: asked once, below the main
// menu, as the deletion of the whole database is asked.
#include "screens/screens.h"

namespace kestrel {

namespace {

constexpr char kQuestion[] =
    "Changes of this run could not be saved and are lost if you leave now; leave anyway? (y/n)";

}  // namespace

Screen confirmLeaving(Program& program) {
  ScreenConsole& console = program.console;
  console.writeText("\n\n");
  console.writeText(kQuestion);
  console.flush();
  if (readYesOrNo(console)) {
    return leave(program);
  }
  program.clearScreen();
  return screen::MainMenu{};
}

}  // namespace kestrel
