// A program state for tests: a scripted console, a working folder (the real
// file system and "." unless given; a test that touches files gives its own
// folder) and the default configuration.
#pragma once

#include "book/book.h"
#include "config/configuration.h"
#include "screens/program.h"
#include "testing/script_console.h"

namespace kestrel {

struct TestProgram {
  explicit TestProgram(FileSystem& files = systemFileSystem(), const std::string& root = ".")
      : book(files, root), program(console, book) {
    book.config = defaultConfiguration();
  }
  ScriptConsole console;
  Book book;
  Program program;
};

/// The record file of the working folder at root, spelt for this system.
inline std::string recordFilePath(const std::string& root) {
  return Book(systemFileSystem(), root).recordFilePath();
}

/// The default margin of the screens, 16 spaces.
inline const std::string kMargin(16, ' ');

}  // namespace kestrel
