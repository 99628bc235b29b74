// kestrelbook-csv: the records of a Kestrelbook folder to and from CSV.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "terminal/progress_row.h"
#include "terminal/terminal.h"
#include "tools/csv_tool.h"

namespace {

bool writeStandardOutput(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

// The progress line, on standard error, which holds nothing back.
void writeTerminal(std::string_view text) {
  kestrel::terminal::writeProgressRow(stderr, text);
}

}  // namespace

int main(int argc, char** argv) {
  // Bytes pass unchanged through the standard streams, CR LF included.
  kestrel::terminal::prepareStreams();
  // An export hands standard output a few hundred kilobytes at a time.
  kestrel::terminal::enlargeOutputPipe();
  const std::vector<std::string> args(argv + 1, argv + argc);
  kestrel::csv::Output output;
  // An export goes out as it is made.
  output.toStandardOutput = writeStandardOutput;
  // Long work shows how far it is, only where a person watches standard error.
  using kestrel::terminal::Controls;
  if (kestrel::terminal::controlsOf(stderr) != Controls::kNone) {
    output.toTerminal = writeTerminal;
    output.standardOutputIsTerminal = kestrel::terminal::controlsOf(stdout) != Controls::kNone;
  }
  int status = kestrel::csv::runTool(args, kestrel::systemFileSystem(), ".", output);
  if (!writeStandardOutput(output.out) || std::fflush(stdout) != 0) {
    constexpr std::string_view kCannotWrite = "kestrelbook-csv: cannot write to standard output\n";
    if (!output.err.ends_with(kCannotWrite)) {
      output.err.append(kCannotWrite);
    }
    status = kestrel::csv::kFailed;
  }
  std::fwrite(output.err.data(), 1, output.err.size(), stderr);
  return status;
}
