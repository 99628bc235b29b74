// The row a progress line takes on a terminal (base/progress_line.h): its
// text in the form all output to the terminal has (visible_text.h), cut to
// the terminal's width less one column so that the terminal never wraps it
// (a character is never split), written over the row from its start and
// with the rest of the row cleared. Being one row, it is erased whole by a
// carriage return and a clear; its width is taken anew at each writing, so
// a narrower window after a resize still gets a row that fits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace kestrel::terminal {

/// The bytes that show the text as the progress row of a terminal so many
/// columns wide; the empty text erases the row.
std::string progressRow(std::string_view text, std::size_t columns, bool utf8, Controls controls);

/// Writes the text as the progress row of the stream's terminal, measured
/// at the terminal's width now and in the user's locale.
void writeProgressRow(std::FILE* stream, std::string_view text);

}  // namespace kestrel::terminal
