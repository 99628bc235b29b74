// Deleting the record on screen: at once, without a question. The records
// after it move up one number.
#include "screens/screens.h"

namespace kestrel {

Screen deleteRecord(Program& program, std::uint32_t index) {
  ScreenConsole& console = program.console;
  const Configuration& config = program.config;
  const bool last = program.records.size() == 1;

  console.writeLine("\n\n\n");
  console.writeText(config.label("delimiter4"));
  console.writeText("\n");
  console.writeText(config.label("record_deleted1"));
  console.writeNumber(index + 1);
  console.writeText(config.text("record_deleted2"));
  console.writeText("\n");
  console.writeText(config.label("delimiter4"));
  console.writeText("\n\n\n");
  program.deleteRecord(index);
  return last ? Screen(screen::MainMenu{}) : Screen(screen::SelectRecord{});
}

}  // namespace kestrel
