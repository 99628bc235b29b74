// kestrelbook-csv: the records of a Kestrelbook folder to and from CSV.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/terminal.h"
#include "tools/csv_tool.h"

int main(int argc, char** argv) {
  // Bytes pass unchanged through the standard streams, CR LF included.
  kestrel::terminal::prepareStreams();
  const std::vector<std::string> args(argv + 1, argv + argc);
  kestrel::csv::Output output;
  int status = kestrel::csv::runTool(args, kestrel::systemFileSystem(), ".", output);
  if (std::fwrite(output.out.data(), 1, output.out.size(), stdout) != output.out.size() ||
      std::fflush(stdout) != 0) {
    std::fputs("kestrelbook-csv: cannot write to standard output\n", stderr);
    status = kestrel::csv::kFailed;
  }
  std::fwrite(output.err.data(), 1, output.err.size(), stderr);
  return status;
}
