// The burst rule of the Windows console's key reads, on a scripted input
// buffer: a key read while another keystroke already waits behind it came
// in a paste; its own release, modifiers and other events do not count, nor
// a key that arrives after a pause.
#include "terminal/console_input.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "testing/scripted_console_input.h"

namespace kestrel::terminal {
namespace {

using Script = ScriptedConsoleInput;

constexpr std::uint16_t kShift = 0x10, kControl = 0x11, kAlt = 0x12, kCapsLock = 0x14, kUp = 0x26;

struct BurstCase {
  const char* name;
  std::vector<ConsoleEvent> behind;  // what waits behind the key read
  bool pasted;
};

TEST(ConsoleBurst, AKeyWithKeystrokesQueuedBehindItIsPasted) {
  const BurstCase cases[] = {
      {"nothing", {}, false},
      {"its own release", {Script::release(u'4')}, false},
      {"releases, modifiers, focus and mouse events",
       {Script::release(u'4'), Script::press(0, kShift), Script::press(0, kControl),
        Script::press(0, kCapsLock), Script::other(), Script::release(0, kShift), Script::other()},
       false},
      {"Alt released without a character", {Script::release(0, kAlt)}, false},
      {"the next key of a paste", {Script::release(u'4'), Script::press(u'x')}, true},
      {"a capital behind its Shift", {Script::press(0, kShift), Script::press(u'X', 0x58)}, true},
      {"Enter", {Script::press(u'\r', 0x0D)}, true},
      {"a key without a character", {Script::release(u'x'), Script::press(0, kUp)}, true},
      {"a character made with Alt and the number pad", {Script::release(u'\u00C4', kAlt)}, true},
  };
  for (const BurstCase& test : cases) {
    SCOPED_TRACE(test.name);
    Script input;
    input.add({Script::press(u'4')});
    input.add(test.behind);
    ConsoleEvent read;
    ASSERT_TRUE(input.read(read));
    ASSERT_TRUE(isKeystroke(read));
    EXPECT_EQ(keystrokesWaiting(input), test.pasted);
    EXPECT_EQ(input.left(), test.behind.size()) << "the look took an event";
  }
}

// A person's keys arrive apart: the key that comes after a pause is not
// waiting yet when the one before it is read, however many events lie behind
// it in its own moment.
TEST(ConsoleBurst, KeysTypedApartAreNotABurst) {
  Script input;
  input.add({Script::press(u'2'), Script::release(u'2'), Script::press(0, kShift)});
  input.addPause();
  input.add({Script::press(u'4'), Script::release(u'4')});
  input.addPause();
  input.addTyped("x\recho");

  const auto nextKeystroke = [&input] {
    ConsoleEvent event;
    while (input.read(event) && !isKeystroke(event)) {
    }
    return event.character;
  };
  EXPECT_EQ(nextKeystroke(), u'2');
  EXPECT_FALSE(keystrokesWaiting(input));
  EXPECT_EQ(nextKeystroke(), u'4');
  EXPECT_FALSE(keystrokesWaiting(input));
  for (const char16_t expected : std::u16string_view(u"x\recho")) {
    EXPECT_EQ(nextKeystroke(), expected);
    EXPECT_EQ(keystrokesWaiting(input), expected != u'o') << static_cast<char>(expected);
  }
}

}  // namespace
}  // namespace kestrel::terminal
