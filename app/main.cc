// Kestrelbook: a card-index database for the text console.
#include <cstdio>
#include <exception>

#include "app/app.h"
#include "book/book.h"
#include "console/error_report.h"
#include "console/std_console.h"
#include "platform/terminal.h"

int main() {
  kestrel::terminal::prepareStreams();
  kestrel::StdConsole console(stdin, stdout);
  // The working directory is the working folder.
  kestrel::Book book(kestrel::systemFileSystem(), ".");
  kestrel::Program program(console, book);
  try {
    kestrel::runProgram(program);
  } catch (const std::exception& error) {
    return kestrel::reportError(console, error.what());
  }
  return 0;
}
