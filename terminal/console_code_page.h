// The Windows console's text as the bytes of a code page. The console hands
// typed text over as UTF-16 whatever its code page, and the program works on
// the bytes that the console's input code page gives for it.
// Windows only: the implementation is in terminal_windows.cc.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::terminal {

/// The text in the code page (a Windows code page number: 65001 is UTF-8, 850,
/// 1252, 932 ...). A character the code page lacks becomes the code page's
/// default character, "?", never a look-alike; a lone surrogate in UTF-8 becomes
/// the replacement character's bytes EF BF BD.
std::string bytesInCodePage(std::wstring_view text, unsigned codePage);

}  // namespace kestrel::terminal
