// Start-up and the loop that runs the screens.
#pragma once

#include "screens/program.h"
#include "screens/screen.h"

namespace kestrel {

/// Locks the working folder (removing what crashed saves left), loads the
/// configuration, then the records, looks whether records can be saved
/// here, then clears the screen. Throws
/// FatalError, before anything is read or written, when another copy holds
/// the folder or it cannot be locked.
void startUp(Program& program);
/// Runs screens, beginning with first, until one ends the program.
void runScreens(Program& program, Screen first);
/// The whole run: start-up, then the screens from the main menu.
void runProgram(Program& program);

}  // namespace kestrel
