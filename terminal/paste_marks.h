// Bracketed paste: a terminal asked to mark pastes sends what is pasted
// between a start mark and an end mark, so that no pasted byte is taken for
// a typed key. Its sequences, spelled once for the decoder, the POSIX drain
// and the Windows console.
#pragma once

#include <string_view>

namespace kestrel::terminal {

inline constexpr std::string_view kPasteStartMark = "\x1b[200~";
inline constexpr std::string_view kPasteEndMark = "\x1b[201~";
/// Asks the terminal to mark pastes, and to stop.
inline constexpr std::string_view kPasteMarksOn = "\x1b[?2004h";
inline constexpr std::string_view kPasteMarksOff = "\x1b[?2004l";

}  // namespace kestrel::terminal
