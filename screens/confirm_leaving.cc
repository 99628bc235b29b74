// Leaving while changes are not on the disk: asked once, below the main
// menu, as the deletion of the whole database is asked.
#include "screens/screens.h"

namespace kestrel {

namespace {

constexpr char kQuestion[] =
    "Changes of this run could not be saved and are lost if you leave now; leave anyway? (y/n)";

}  // namespace

Screen confirmLeaving(Program& program) {
  Console& console = program.console;
  console.writeText("\n\n");
  console.writeText(kQuestion);
  console.flush();
  // As for the deletion of the whole database, only a key pressed for this
  // question answers it: nothing typed ahead, nothing inside a paste.
  console.discardKeysTypedAhead();
  for (;;) {
    const Key key = console.readKey();
    if (key.pasted()) {
      continue;
    }
    switch (key.code()) {
      case 'y':
      case 'Y':
        return leave(program);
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
