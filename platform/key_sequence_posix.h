// The keystrokes of a POSIX terminal, read in key modes (no canonical input,
// no echo): a special key's whole sequence is one keystroke without a
// character, and the terminal's paste marks say which keys are pasted.
#pragma once

#include "platform/terminal.h"

namespace kestrel::terminal {

/// Reads the next keystroke from the terminal open as fd; false when the
/// terminal is closed (errno 0) or fails (errno says why).
bool readKeystroke(int fd, Keystroke& key);

}  // namespace kestrel::terminal
