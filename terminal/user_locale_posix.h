// The character type of the user's environment (LC_ALL, LC_CTYPE, LANG),
// made once for the POSIX terminal files: the console's encoding and
// the terminal's questions about characters. The program's own locale stays
// "C".
#pragma once

#include <locale.h>

namespace kestrel {

/// The user's locale, or the C locale where the system lacks the one named.
locale_t userLocale();

}  // namespace kestrel
