// The record display: one record behind its aligned column labels. Reached
// with a keyword search's matches it steps through them (match mode),
// otherwise through the whole table (browse mode).
#include "screens/screens.h"

namespace kestrel {

namespace {

// Where "n" and "b" lead from the record on screen, if anywhere.
struct Neighbours {
  bool hasNext;
  bool hasPrevious;
};

void writeHeader(Program& program, std::uint32_t index) {
  ScreenConsole& out = program.console;
  const Configuration& config = program.config;
  out.writeLine("\n\n\n");
  out.writeLine(config.label("delimiter5"));
  out.writeText("\n");
  out.writeText(config.label("record_number"));
  out.writeNumber(index + 1);
  out.writeLine(":");
  out.writeText("\n");
  out.writeText(config.label("delimiter5"));
  out.writeLine("\n\n");
}

void writeFields(Program& program, std::uint32_t index) {
  ScreenConsole& out = program.console;
  FieldReader fields = program.records.fields(index);
  for (const std::string& columnLabel : program.config.columnLabels) {
    std::string_view field;
    fields.next(field);  // every record has a field for each column
    out.writeLine(" ");
    out.writeText(columnLabel);
    out.writeLine(field);
  }
  out.writeLine(program.config.label("delimiter6"));
}

// Writes the navigation lines: position counts records in browse mode and
// matches in match mode.
Neighbours writeNavigation(Program& program, std::uint32_t position, std::uint32_t total,
                           std::string_view nextKey, std::string_view previousKey) {
  ScreenConsole& out = program.console;
  const Neighbours neighbours{position + 1 < total, position > 0};
  if (neighbours.hasNext) {
    out.writeText("\n");
    out.writeText(program.config.label(nextKey));
    out.writePosition(position + 2, total);
  }
  if (neighbours.hasPrevious) {
    out.writeText("\n\n");
    out.writeText(program.config.label(previousKey));
    out.writePosition(position, total);
  }
  return neighbours;
}

void writeChoices(Program& program, std::uint32_t index) {
  ScreenConsole& out = program.console;
  const Configuration& config = program.config;
  out.writeText("\n\n");
  out.writeText(config.label("select_new"));
  out.writeText("\n\n");
  out.writeText(config.label("edit"));
  out.writeNumber(index + 1);
  out.writeText("\n\n");
  out.writeText(config.label("delete_record"));
  out.writeNumber(index + 1);
  out.writeText("\n\n");
  out.writeLine(config.label("back"));
  out.flush();
}

}  // namespace

Screen showRecord(Program& program, const screen::ShowRecord& shown) {
  const std::uint32_t index = shown.index;
  const std::optional<Search>& search = shown.search;
  writeHeader(program, index);
  writeFields(program, index);
  const Neighbours neighbours =
      search ? writeNavigation(program, search->currentMatch,
                               static_cast<std::uint32_t>(search->matches->size()), "next_match",
                               "previous_match")
             : writeNavigation(program, index, static_cast<std::uint32_t>(program.records.size()),
                               "browse_next", "browse_back");
  // The search moved to the match before or after the one on screen.
  const auto moved = [&search](int by) {
    Search next = *search;
    next.currentMatch = static_cast<std::uint32_t>(static_cast<int>(next.currentMatch) + by);
    return screen::ShowRecord{(*next.matches)[next.currentMatch], next};
  };
  writeChoices(program, index);

  ScreenConsole& console = program.console;
  for (;;) {
    const Key key = console.readKey();
    switch (key.code()) {
      case 'n':
        if (neighbours.hasNext) {
          program.clearScreen();
          return search ? moved(1) : screen::ShowRecord{index + 1, {}};
        }
        break;
      case 'b':
        if (neighbours.hasPrevious) {
          program.clearScreen();
          return search ? moved(-1) : screen::ShowRecord{index - 1, {}};
        }
        break;
      case '2':
        program.clearScreen();
        return screen::SelectRecord{search};
      case '3':
        if (key.pasted()) {
          break;  // pasted text changes no record: its lines would replace the fields
        }
        return screen::EditRecord{index, search};  // the editing screen clears the screen itself
      case '4':
        if (key.pasted()) {
          break;  // a "4" inside pasted text deletes nothing
        }
        program.clearScreen();
        return screen::DeleteRecord{index};
      case 'x':
      case 'X':
        program.clearScreen();
        return screen::MainMenu{};
      default:
        break;
    }
  }
}

}  // namespace kestrel
