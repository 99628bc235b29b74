// Kestrelbook: a card-index database for the text console.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/undo.h"
#include "base/fatal_error.h"
#include "book/book.h"
#include "console/error_report.h"
#include "console/std_console.h"
#include "terminal/console_encoding.h"
#include "terminal/terminal.h"

namespace {

// Writes what the command line answered; false when standard output failed.
bool writeAnswer(const kestrel::CommandLineAnswer& answer) {
  const bool written =
      std::fwrite(answer.out.data(), 1, answer.out.size(), stdout) == answer.out.size() &&
      std::fflush(stdout) == 0;
  std::fwrite(answer.err.data(), 1, answer.err.size(), stderr);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  kestrel::terminal::prepareStreams();
  // --help, --version and a wrong command line end here: before the folder
  // is locked or a file is read or written.
  if (const auto answer =
          kestrel::answerCommandLine(std::vector<std::string>(argv + 1, argv + argc))) {
    if (!writeAnswer(*answer)) {
      std::fputs("kestrelbook: cannot write to standard output\n", stderr);
      return 1;
    }
    return answer->status;
  }
  if (kestrel::asksForUndo(std::vector<std::string>(argv + 1, argv + argc))) {
    kestrel::Book book(kestrel::systemFileSystem(), ".");
    const kestrel::UndoReport report = kestrel::undoLastChange(book);
    if (!writeAnswer(kestrel::CommandLineAnswer{report.status, report.out, report.err})) {
      std::fputs("kestrelbook: cannot write to standard output\n", stderr);
      return 1;
    }
    return report.status;
  }
  kestrel::StdConsole console(stdin, stdout);
  // The working directory is the working folder.
  kestrel::Book book(kestrel::systemFileSystem(), ".");
  kestrel::Program program(console, book);
  // Whole characters of a multi-byte console fold by the system's letter case.
  program.encoding = &kestrel::consoleEncoding();
  try {
    kestrel::runProgram(program);
  } catch (const kestrel::TerminalGone& gone) {
    // Said where standard output still goes somewhere, as to a log.
    kestrel::reportError(console, gone.what());
    return kestrel::TerminalGone::kExitStatus;
  } catch (const std::exception& error) {
    return kestrel::reportError(console, error.what());
  }
  return 0;
}
