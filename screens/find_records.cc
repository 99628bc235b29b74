// The keyword search: every record with a field that holds the keyword, ASCII
// case and taught case pairs ignored, is listed and shown in match mode.
#include "screens/screens.h"
#include "store/record_search.h"

namespace kestrel {

namespace {

// "N." and the record numbers: "1.4.", "2.2 and 7.", "3.1, 3 and 9.".
void writeResult(Program& program, const std::vector<std::uint32_t>& matches) {
  ScreenConsole& console = program.console;
  const Configuration& config = program.config;
  console.writeLine("\n");
  console.writeText(config.label("number_matches"));
  console.writeNumber(matches.size());
  console.writeText(config.text("number_matches2"));
  for (std::size_t k = 0; k < matches.size(); ++k) {
    console.writeNumber(matches[k] + 1);
    if (k + 1 == matches.size()) {
      console.writeText(".");
    } else if (k + 2 == matches.size()) {
      console.writeText(config.text("and"));
    } else {
      console.writeText(", ");
    }
  }
  console.writeLine("\n\n");
  console.writeText(config.label("first_match"));
}

}  // namespace

Screen findRecords(Program& program) {
  ScreenConsole& console = program.console;
  console.writeLine("\n");
  console.writeText(program.config.label("enter_keyword"));
  const CasePairs pairs = casePairs(program);
  // Spaces are kept: they are part of the keyword.
  const std::string keyword = searchForm(console.readLine({LinePrompt::Kind::kKeyword}), pairs);
  if (keyword.empty()) {
    program.clearScreen();
    return screen::MainMenu{};
  }
  auto matches = std::make_shared<const std::vector<std::uint32_t>>(
      findMatches(program.records, keyword, pairs));
  if (matches->empty()) {
    console.writeLine("\n\n");
    console.writeLine(program.config.label("no_match"));
    return screen::MainMenu{};
  }
  writeResult(program, *matches);
  const std::uint32_t first = matches->front();
  return screen::ShowRecord{first, Search{std::move(matches), 0}};
}

}  // namespace kestrel
