// The terminal line editor on a user's terminal (cooked, with echo, 80
// columns, the program in C.UTF-8): a long paste into a field, timed against
// `cat` echoing the same bytes through a pseudo-terminal, and the bytes the
// editor writes for each letter of several bytes typed at a line's end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

namespace kestrel::bench {

/// The medians of the line editor's rows.
struct LineEditorResult {
  /// The letters pasted, and the program's time from the paste's first byte
  /// until the next field's prompt is shown.
  std::uint32_t pastedLetters = 0;
  double paste = 0;
  /// `cat` on a raw pseudo-terminal: from the same bytes' first one written
  /// until the last is back.
  double catPaste = 0;
  /// The letters typed one at a time, and what the program wrote to the
  /// terminal for them, divided by their number.
  std::uint32_t typedLetters = 0;
  double bytesPerLetter = 0;
};

/// Measures both rows runs times, nine at least, each run in a fresh folder
/// below folder (the program starting on an empty book there), and removes
/// the folder unless kept. Throws std::runtime_error when the program does not answer
/// as expected.
LineEditorResult measureLineEditor(const std::filesystem::path& folder, std::uint32_t runs,
                                   const std::string& program, bool keep);

/// Writes the table of both rows with their targets; answers the number of
/// targets missed.
int printLineEditor(std::ostream& out, const LineEditorResult& result);

}  // namespace kestrel::bench
