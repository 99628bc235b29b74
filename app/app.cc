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

}  // namespace

void startUp(Program& program) {
  lockWorkingFolder(program);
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
    current =
        std::visit(Overloaded{
                       [&](screen::MainMenu) { return mainMenu(program); },
                       [&](screen::InsertRecord) { return insertRecord(program); },
                       [&](const screen::SelectRecord& s) { return selectRecord(program, s); },
                       [&](const screen::ShowRecord& s) { return showRecord(program, s); },
                       [&](const screen::EditRecord& s) { return editRecord(program, s); },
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
