/*
 * Builds one progress row and writes it. The row is a carriage return, then the text cut cluster
 * by cluster to the terminal's width less one column, with controls in caret form, then a clear to
 * the row's end.
 */
#include "terminal/progress_row.h"

#include "terminal/line_text.h"
#include "terminal/terminal_device.h"

namespace kestrel::terminal {

std::string progressRow(std::string_view text, std::size_t columns, bool utf8, Controls controls) {
  std::string row = "\r";
  const LineText measure(utf8, controls);
  // With 80 columns there are 79 cells of room; with 0 or 1 there are none, so the row only
  // clears. A cluster of length zero marks the text's end.
  const std::size_t room = columns > 1 ? columns - 1 : 0;
  std::size_t used = 0;
  for (std::size_t at = 0; at < text.size();) {
    const LineText::Cluster cluster = measure.cluster(text, at);
    if (cluster.length == 0 || used + cluster.columns > room) {
      break;
    }
    measure.show(row, text, at, cluster.length);
    used += cluster.columns;
    at += cluster.length;
  }
  return row.append("\x1b[K");
}

void writeProgressRow(std::FILE* stream, std::string_view text) {
  const TerminalFile terminal(stream);
  const std::string row =
      progressRow(text, terminal.columns(), userTextIsUtf8(), controlsOf(stream));
  std::fwrite(row.data(), 1, row.size(), stream);
  std::fflush(stream);
}

}  // namespace kestrel::terminal
