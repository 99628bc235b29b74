// The learning dialogue: the first time a comparison meets a byte above 128
// that the console's encoding does not make part of a whole character, the
// user types its lower-case version, and the pair is kept in the
// configuration file at once. It runs in the middle of the keyword search and
// of the duplicate check of a new record.
#include "base/fatal_error.h"
#include "screens/screens.h"

namespace kestrel {

namespace {

void learnCharacter(Program& program, unsigned char byte) {
  ScreenConsole& console = program.console;
  const Configuration& config = program.config;
  console.writeText("\n");
  console.writeText(config.label("new_token1"));
  console.writeText(std::string(1, static_cast<char>(byte)));
  console.writeText(config.text("new_token2"));
  console.writeText("\n\n");
  console.writeText(config.label("enter_token"));
  std::string reply = console.readLine({LinePrompt::Kind::kCharacter});
  while (reply.size() != 1) {
    if (console.inputEnded()) {
      throw FatalError("input ended before the lower case version of a character was typed");
    }
    console.writeText("\n");
    console.writeText(config.label("enter_token"));
    reply = console.readLine({LinePrompt::Kind::kCharacter});
  }
  console.flush();
  program.learnCharacter(byte, static_cast<unsigned char>(reply[0]));
}

}  // namespace

CasePairs casePairs(Program& program) {
  return CasePairs{program.config.specialCharacters,
                   [&program](unsigned char byte) { learnCharacter(program, byte); },
                   program.encoding};
}

}  // namespace kestrel
