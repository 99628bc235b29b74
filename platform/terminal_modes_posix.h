// The terminal's modes while a read wants modes of its own (a key read, a
// line edited), shared by the POSIX terminal's readers: a signal that ends
// or stops the program puts the saved modes back first, and a continue in
// the foreground sets the read's modes again.
#pragma once

#include <locale.h>
#include <termios.h>

#include "base/status.h"

namespace kestrel::terminal {

/// Sets the modes on the terminal for a read, saved being the modes to put
/// back; failed when they cannot be set. The signal handlers are installed
/// at the first call.
Status holdModes(int terminal, const termios& saved, const termios& modes);
/// Puts the saved modes back once the read is over.
void releaseModes();
/// How many times the program has been continued after a stop so far.
unsigned continues();
/// True while a bracketed paste that a key or line read saw begin has not
/// ended: the bytes that follow it were pasted, not pressed. notePaste sets it.
bool pasteOpen();
/// The character type of the user's environment, made once. The program's
/// own locale stays "C": only the questions about the terminal look at it.
locale_t userLocale();
/// True when the user's locale is a UTF-8 one.
bool userLocaleIsUtf8();

}  // namespace kestrel::terminal
