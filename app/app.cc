#include "app/app.h"

#include "app/main_menu.h"
#include "console/fatal_error.h"
#include "screens/screens.h"

namespace kestrel {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Keeps every other copy of the program out of the working folder, which
// holds the configuration and the record folder, for the rest of the run.
std::unique_ptr<FolderLock> lockWorkingFolder(FileSystem& files) {
  LockAttempt attempt = files.lockFolder(".");
  if (attempt.heldElsewhere) {
    throw FatalError(
        "another copy of Kestrelbook is using this folder; end that copy first, or start this "
        "one in another folder");
  }
  if (!attempt.lock) {
    throw FatalError("cannot lock this folder against a second copy of Kestrelbook: " +
                     attempt.failure);
  }
  return std::move(attempt.lock);
}

}  // namespace

std::unique_ptr<FolderLock> startUp(Program& program) {
  std::unique_ptr<FolderLock> lock = lockWorkingFolder(program.files);
  // Only now is no other copy saving, so a temporary file here is a crashed save's.
  removeStaleTemporaries(program.files, program.configFilePath);
  removeStaleTemporaries(program.files, program.dataFilePath);
  loadConfiguration(program);
  loadRecords(program);
  program.console.clearScreen();
  return lock;
}

void runScreens(Program& program, Screen first) {
  // Each screen returns the next one, so the stack stays flat however long
  // the user walks through the screens.
  Screen current = first;
  while (!std::holds_alternative<screen::End>(current)) {
    current = std::visit(Overloaded{
                             [&](screen::MainMenu) { return mainMenu(program); },
                             [&](screen::InsertRecord) { return insertRecord(program); },
                             [&](screen::SelectRecord) { return selectRecord(program); },
                             [&](screen::ShowRecord s) { return showRecord(program, s.index); },
                             [&](screen::EditRecord s) { return editRecord(program, s.index); },
                             [&](screen::DeleteRecord s) { return deleteRecord(program, s.index); },
                             [&](screen::FindRecords) { return findRecords(program); },
                             [&](screen::DeleteDatabase) { return deleteDatabase(program); },
                             [&](screen::End) { return Screen(screen::End{}); },
                         },
                         current);
  }
}

void runProgram(Program& program) {
  const std::unique_ptr<FolderLock> lock = startUp(program);
  runScreens(program, screen::MainMenu{});
}

}  // namespace kestrel
