// The decoder's table (testing/input_decoder_table.h): bytes as a terminal
// sends them, with pauses between them, and the events they make.
#include "terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/input_decoder_table.h"
#include "testing/scripted_bytes.h"

namespace kestrel::terminal {
namespace {

std::string decodeAll(const std::vector<ScriptedBytes::Step>& steps) {
  ScriptedBytes source(steps);
  return decodeAll(source);
}

const std::string kStart = "\x1b[200~";

TEST(InputDecoder, TurnsBytesAndPausesIntoEvents) {
  for (const DecoderCase& test : decoderTable()) {
    EXPECT_EQ(decodeAll(test.steps), test.events) << test.name;
  }
}

TEST(InputDecoder, AFileHasLineEndsAndNoKeys) {
  ScriptedBytes source({"\x1b[A" + kStart + "\r\n"});
  InputDecoder decoder(false);
  std::string events;
  for (InputEvent event = decoder.next(source); event.kind != InputEvent::Kind::kClosed;
       event = decoder.next(source)) {
    events.append(written(event)).append(" ");
  }
  EXPECT_EQ(events, "^[ [ A ^[ [ 2 0 0 ~ <LE> ");
}

}  // namespace
}  // namespace kestrel::terminal
