// Record editing: every field is offered for retyping below its current
// value; an empty reply keeps the field.
#include "screens/screens.h"

namespace kestrel {

Screen editRecord(Program& program, const screen::EditRecord& edit) {
  const std::uint32_t index = edit.index;
  ScreenConsole& console = program.console;
  const Configuration& config = program.config;
  // The reply is typed right below the current value it replaces.
  const std::string indent(config.columnLabelWidth(), ' ');

  program.clearScreen();
  console.writeLine("\n\n\n");
  console.writeText(config.label("editing"));
  console.writeNumber(index + 1);
  console.writeText("\n");
  console.writeText(config.label("delimiter3"));
  console.writeLine("\n");
  std::vector<std::string> replies;
  for (std::size_t i = 0; i < config.columnLabels.size(); ++i) {
    console.writeText("\n");
    console.writeText(config.columnLabels[i]);
    const std::string current(program.records.field(index, static_cast<std::uint32_t>(i)));
    console.writeText(current);
    console.writeText("\n\n");
    console.writeText(indent);
    // An empty reply keeps the field, and so does one that is exactly the
    // record separator, which would end the record when the file is read again.
    replies.push_back(console.readLine({LinePrompt::Kind::kField, current}));
  }
  program.clearScreen();
  program.replaceFields(index, replies);
  return screen::SelectRecord{edit.search};
}

}  // namespace kestrel
