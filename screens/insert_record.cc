// New record entry: the record is typed field by field, appended and saved
// at once, and then compared with every earlier record.
#include "screens/screens.h"
#include "store/record_search.h"

namespace kestrel {

namespace {

// Reads a field for the column; a line that is exactly the record separator
// would split the record when the file is read again, so it is asked again.
std::string readField(Program& program, const std::string& columnLabel) {
  for (;;) {
    program.console.writeLine(" ");
    program.console.writeText(columnLabel);
    std::string line = program.console.readLine({LinePrompt::Kind::kField});
    if (Program::fitsAField(line)) {
      return line;
    }
  }
}

}  // namespace

Screen insertRecord(Program& program) {
  ScreenConsole& console = program.console;
  const Configuration& config = program.config;
  console.writeLine("\n");
  console.writeText(config.label("new_record"));
  console.writeNumber(program.records.size() + 1);
  console.writeText("\n");
  console.writeLine(config.label("delimiter2"));
  console.writeLine("\n");
  if (config.columnLabels.empty()) {
    program.clearScreen();
    return screen::MainMenu{};
  }

  Record fresh;
  for (const std::string& columnLabel : config.columnLabels) {
    fresh.push_back(readField(program, columnLabel));
  }
  program.insertRecord(fresh);

  const std::uint32_t newIndex = program.records.size() - 1;
  if (newIndex > 0) {
    if (const auto duplicateIndex = findDuplicate(program.records, newIndex, casePairs(program))) {
      console.writeLine("\n");
      console.writeText(config.label("record_exists"));
      return screen::ShowRecord{*duplicateIndex};
    }
  }
  program.clearScreen();
  return screen::MainMenu{};
}

}  // namespace kestrel
