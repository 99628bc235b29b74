// The Windows console where it takes VT sequences: its keystrokes'
// characters, turned into the bytes of its input code page, go through the
// one decoder. The decoder's table holds for them as for a terminal's bytes,
// each byte a key pressed and released (a capital with its Shift), a pause
// a moment with nothing waiting. Windows only.
#include "terminal/console_windows.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/console_code_page.h"
#include "terminal/input_decoder.h"
#include "testing/input_decoder_table.h"
#include "testing/scripted_console_input.h"

namespace kestrel::terminal {
namespace {

using Script = ScriptedConsoleInput;

constexpr std::uint16_t kShift = 0x10, kAlt = 0x12, kUp = 0x26;

// The decoder's bytes as the Windows terminal file reads them: one
// keystroke's characters at a time.
class ConsoleBytes : public ByteSource {
 public:
  ConsoleBytes(Script& input, unsigned codePage) : input_(input), characters_(codePage) {}
  Got read(int waitMs, unsigned char& byte) override {
    if (at_ == pending_.size()) {
      at_ = 0;
      pending_.clear();
      const TerminalFile::Got got = characters_.read(input_, waitMs, pending_);
      if (got != TerminalFile::Got::kBytes) {
        return got == TerminalFile::Got::kNothingYet ? Got::kNothingYet : Got::kClosed;
      }
    }
    byte = static_cast<unsigned char>(pending_[at_++]);
    return Got::kByte;
  }

 private:
  Script& input_;
  ConsoleCharacters characters_;
  std::string pending_;
  std::size_t at_ = 0;
};

// The table's bytes as a console in VT input mode queues them.
Script consoleTyping(const std::vector<ScriptedBytes::Step>& steps) {
  Script input;
  for (const ScriptedBytes::Step& step : steps) {
    if (step.pause) {
      input.addPause();
      continue;
    }
    for (const char c : step.bytes) {
      const char16_t character = static_cast<unsigned char>(c);
      const bool capital = c >= 'A' && c <= 'Z';
      if (capital) {
        input.add({Script::press(0, kShift)});
      }
      input.add({Script::press(character, 0), Script::release(character, 0)});
      if (capital) {
        input.add({Script::release(0, kShift)});
      }
    }
  }
  return input;
}

std::string decodeAll(Script& input) {
  ConsoleBytes source(input, CP_UTF8);
  return decodeAll(static_cast<ByteSource&>(source));
}

TEST(ConsoleVtInput, TheDecodersTableHoldsForTheConsolesCharacters) {
  for (const DecoderCase& test : decoderTable()) {
    Script input = consoleTyping(test.steps);
    EXPECT_EQ(decodeAll(input), test.events) << test.name;
  }
}

// Every byte the console's keystrokes give, to the end of the script.
std::string allBytes(Script& input, unsigned codePage) {
  ConsoleCharacters characters(codePage);
  std::string bytes;
  for (std::string one;
       characters.read(input, ConsoleInput::kForever, one) == TerminalFile::Got::kBytes;) {
    bytes += one;
  }
  return bytes;
}

struct CharacterCase {
  const char* name;
  unsigned codePage;
  std::vector<ConsoleEvent> events;
  std::string bytes;
};

TEST(ConsoleVtInput, KeystrokesGiveTheCodePagesBytes) {
  const ConsoleEvent kEuro = Script::press(u'\u20AC');
  const CharacterCase cases[] = {
      {"UTF-8", CP_UTF8, {Script::press(u'\u00C4'), kEuro}, "\xC3\x84\xE2\x82\xAC"},
      {"1252", 1252, {Script::press(u'\u00C4'), kEuro}, "\xC4\x80"},
      {"850", 850, {Script::press(u'\u00C4'), Script::release(u'\u00C4')}, "\x8E"},
      {"a pair of surrogates, its release between",
       CP_UTF8,
       {Script::press(u'\xD83D'), Script::release(u'\xD83D'), Script::press(u'\xDE00')},
       "\xF0\x9F\x98\x80"},
      {"Alt and the number pad", 1252, {Script::release(u'\u00E4', kAlt)}, "\xE4"},
      {"a key held down", CP_UTF8, {ConsoleEvent{true, true, 0x58, 3, u'x'}}, "xxx"},
      {"a key the console gives no character, then x",
       CP_UTF8,
       {Script::press(0, kUp), Script::release(0, kUp), Script::other(), Script::press(u'x')},
       "x"},
  };
  for (const CharacterCase& test : cases) {
    SCOPED_TRACE(test.name);
    Script input;
    input.add(test.events);
    EXPECT_EQ(allBytes(input, test.codePage), test.bytes);
  }
}

// A read takes one keystroke and leaves what follows it in the console, for
// a line read of the console's own.
TEST(ConsoleVtInput, AReadTakesOneKeystroke) {
  Script input;
  input.addTyped("1Bo\r");
  ConsoleCharacters characters(CP_UTF8);
  std::string bytes;
  ASSERT_EQ(characters.read(input, 0, bytes), TerminalFile::Got::kBytes);
  EXPECT_EQ(bytes, "1");
  EXPECT_EQ(input.left(), 7u);  // its release, then "Bo\r" pressed and released
}

}  // namespace
}  // namespace kestrel::terminal
