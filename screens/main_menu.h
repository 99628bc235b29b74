// The main menu, from which all work begins and through which the program ends.
#pragma once

#include "screens/program.h"
#include "screens/screen.h"

namespace kestrel {

/// Draws the menu with the record count and waits for an accepted key.
Screen mainMenu(Program& program);

}  // namespace kestrel
