// The record selection: the user types a record number, and the record
// display follows below the typed line.
#include "base/fatal_error.h"
#include "screens/screens.h"

namespace kestrel {

std::uint32_t recordNumberFrom(std::string_view line) {
  std::uint32_t number = 0;
  for (const char c : line) {
    if (c < '0' || c > '9') {
      continue;  // digits count wherever they stand; everything else is skipped
    }
    const std::uint32_t digit = static_cast<std::uint32_t>(c - '0');
    // The test runs before the multiplication, so number * 10 + digit never wraps. With 429496729
    // read and digit 6, (4294967295 - 6) / 10 is 429496728, which is smaller, so it throws "Error:
    // overflow 4294967296": the digits accepted so far with the offending one appended.
    if (number > (0xFFFFFFFFu - digit) / 10) {
      throw FatalError("Error: overflow " + std::to_string(number) + c);
    }
    number = number * 10 + digit;
  }
  return number;
}

// Any line that is neither empty nor a number from 1 to count brings the prompt back, so with
// count 0 only an empty line ends the loop.
std::uint32_t askRecordNumber(Program& program, std::uint32_t count) {
  ScreenConsole& console = program.console;
  for (;;) {
    console.writeText(program.config.label("record_entry"));
    console.writeNumber(count);
    console.writeText(": ");
    const std::string line = console.readLine({LinePrompt::Kind::kRecordNumber});
    if (line.empty()) {
      return 0;
    }
    const std::uint32_t number = recordNumberFrom(line);
    if (number >= 1 && number <= count) {
      return number;
    }
  }
}

Screen selectRecord(Program& program, const screen::SelectRecord& select) {
  ScreenConsole& console = program.console;
  console.writeLine("\n");
  console.writeText(program.config.label("record_display"));
  console.writeText("\n");
  console.writeText(program.config.label("delimiter3"));
  console.writeLine("\n");
  const std::uint32_t number =
      askRecordNumber(program, static_cast<std::uint32_t>(program.records.size()));
  // Here 0 can only mean an empty line, since askRecordNumber refuses a line whose digits give 0.
  if (number == 0) {
    program.clearScreen();
    return screen::MainMenu{};
  }
  // The typed number counts from 1 and the index from 0, so typing 3 gives index 2. The search
  // passes on unchanged, so the display stays in match mode.
  return screen::ShowRecord{number - 1, select.search};
}

}  // namespace kestrel
