// The signals of a POSIX terminal, for its file (terminal_posix.cc): the
// modes a read holds, which every ending, stop and continue of the program
// puts back or sets again (terminal_signals_posix.cc).
#pragma once

#include <termios.h>

#include "base/status.h"

namespace kestrel::terminal {

/// Whether the terminal open as fd belongs to our process group now.
bool inForeground(int fd);
/// Sets the modes on the terminal for a read, saved being the modes to put
/// back; failed when they cannot be set, ioError when the terminal hung up.
/// The signal handlers are installed at the first call.
Status holdModes(int terminal, const termios& saved, const termios& modes);
/// Puts the saved modes back once the read is over.
void releaseModes();

}  // namespace kestrel::terminal
