#include "app/app.h"

#include "base/fatal_error.h"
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
void lockWorkingFolder(Book& book) {
  const Status status = book.lock();
  if (status.isHeldElsewhere()) {
    throw FatalError(
        "another copy of Kestrelbook is using this folder; end that copy first, or start this "
        "one in another folder");
  }
  if (!status.ok()) {
    throw FatalError("cannot lock this folder against a second copy of Kestrelbook: " +
                     status.description());
  }
  // Another user's link, a FIFO, a device or a folder at a file's name ends
  // the start, before anything is read, written or removed through it.
  if (const Status files = book.checkFiles(); !files.ok()) {
    throw FatalError(files.description());
  }
}

}  // namespace

void startUp(Program& program) {
  lockWorkingFolder(program.book);
  loadConfiguration(program);
  loadRecords(program);
  checkRecordFile(program);
  // A file the loads could not create or read stays reported above the menu.
  program.clearScreen();
}

void runScreens(Program& program, Screen first) {
  // Each screen returns the next one, so the stack stays flat however long
  // the user walks through the screens.
  Screen current = first;
  while (!std::holds_alternative<screen::End>(current)) {
    beginScreen(program);
    current = std::visit(Overloaded{
                             [&](screen::MainMenu) { return mainMenu(program); },
                             [&](screen::InsertRecord) { return insertRecord(program); },
                             [&](screen::SelectRecord) { return selectRecord(program); },
                             [&](screen::ShowRecord s) { return showRecord(program, s.index); },
                             [&](screen::EditRecord s) { return editRecord(program, s.index); },
                             [&](screen::DeleteRecord s) { return deleteRecord(program, s.index); },
                             [&](screen::FindRecords) { return findRecords(program); },
                             [&](screen::DeleteDatabase) { return deleteDatabase(program); },
                             [&](screen::ConfirmLeaving) { return confirmLeaving(program); },
                             [&](screen::End) { return Screen(screen::End{}); },
                         },
                         current);
  }
  beginScreen(program);
}

void runProgram(Program& program) {
  startUp(program);
  runScreens(program, screen::MainMenu{});
}

}  // namespace kestrel
