// The wait of a Windows console event for the saves under way, for the
// console's own control handler (terminal/console_windows.cc), which must
// clean the console up only once the program is about to end.
#pragma once

#include <windows.h>

namespace kestrel {

/// Sets an ending event down (Ctrl+C and Ctrl+Break only wait, as the
/// program may ignore them) and returns once no save is under way.
void waitForSaves(DWORD event);

}  // namespace kestrel
