// The line editor through its seam: keys as a terminal sends them, decoded
// by the one decoder, and the line stored; the screen written is kept.
#include "terminal/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scripted_bytes.h"

namespace kestrel::terminal {
namespace {

class TestTerminal : public EditorTerminal {
 public:
  explicit TestTerminal(std::vector<ScriptedBytes::Step> steps) : bytes_(std::move(steps)) {}
  InputEvent next() override { return decoder_.next(bytes_); }
  void write(std::string_view bytes) override { screen.append(bytes); }
  std::size_t columns() override { return 80; }
  void signal(SignalKey key) override { signals.push_back(key); }

  std::string screen;
  std::vector<SignalKey> signals;

 private:
  ScriptedBytes bytes_;
  InputDecoder decoder_;
};

struct Edited {
  std::vector<std::string> lines;
  std::string screen;
  std::vector<SignalKey> signals;
};

// Edits lines until the input ends; history and kills carry over.
Edited edit(std::vector<ScriptedBytes::Step> steps, std::vector<std::string> history = {},
            std::string offered = "") {
  TestTerminal terminal(std::move(steps));
  std::string killed;
  Edited edited;
  for (;;) {
    LineSetup setup;
    setup.prompt = "name: ";
    setup.history = &history;
    setup.offered = offered;
    setup.killed = &killed;
    setup.keys = shellKeys();
    setup.controls = Controls::kC0AndUtf8C1;
    LineEditor editor(terminal, setup);
    std::string line;
    if (editor.run(line) == EditedLine::kEnded) {
      break;
    }
    edited.lines.push_back(line);
  }
  edited.screen = terminal.screen;
  edited.signals = terminal.signals;
  return edited;
}

const std::string kLeft = "\x1b[D", kUp = "\x1b[A", kDown = "\x1b[B";
const std::string kPasteStart = "\x1b[200~", kPasteEnd = "\x1b[201~";
const ScriptedBytes::Step kPause = ScriptedBytes::pause();

struct KeyCase {
  const char* name;
  std::vector<ScriptedBytes::Step> keys;  // a line end follows
  std::string stored;
};

TEST(LineEditor, KeysOfHabitEditAndStoreNoControl) {
  const std::vector<KeyCase> cases = {
      {"controls that edit nothing",
       {"a\x0c\x12\x07\x0f\x18\x1f\x1d\x1b\x09"
        "b"},
       "ab"},
      {"ctrl+v stores the next key's byte",
       {"a\x16\x07\x16\x03"
        "b"},
       "a\x07\x03"
       "b"},
      {"ctrl+t at the end swaps the last two", {"ab\x14"}, "ba"},
      {"ctrl+t inside swaps around the cursor", {"abc\x02\x14"}, "acb"},
      {"ctrl+w, then ctrl+y twice", {"one two\x17\x19\x19"}, "one twotwo"},
      {"alt+b twice, alt+d",
       {"one two three\x1b"
        "b\x1b"
        "b\x1b"
        "d"},
       "one  three"},
      {"alt+f moves to a word's end",
       {"ab cd\x01\x1b"
        "fX"},
       "abX cd"},
      {"ctrl+left, ctrl+delete", {"one two\x1b[1;5D\x1b[3;5~"}, "one "},
      {"arrows are never stored", {"Smtih" + kLeft + kLeft + kLeft + "\x7fi"}, "Sitih"},
      {"escape, a pause, then the letters", {"\x1b", kPause, "Oliver"}, "Oliver"},
      {"escape, a pause, then a bracket", {"\x1b", kPause, "[note]"}, "[note]"},
      {"a paste keeps its controls and sequences",
       {"a" + kPasteStart + "\x03\x1a\x04\x1b[2J\x09" + kPasteEnd, kPause, "b"},
       "a\x03\x1a\x04\x1b[2J\x09"
       "b"},
  };
  for (const KeyCase& test : cases) {
    std::vector<ScriptedBytes::Step> keys = test.keys;
    keys.push_back("\r");
    const Edited edited = edit(keys);
    ASSERT_EQ(edited.lines.size(), 1u) << test.name;
    EXPECT_EQ(edited.lines[0], test.stored) << test.name;
    EXPECT_TRUE(edited.signals.empty()) << test.name;
  }
}

TEST(LineEditor, APastedControlShowsInCaretFormAndATypedSignalKeySignals) {
  const Edited edited =
      edit({"x\x03y\x1a" + kPasteStart + "copied\x03text\r\necho rest\r" + kPasteEnd});
  EXPECT_EQ(edited.lines, (std::vector<std::string>{"xycopied\x03text", "echo rest"}));
  EXPECT_NE(edited.screen.find("copied^Ctext"), std::string::npos) << edited.screen;
  EXPECT_EQ(edited.signals, (std::vector<SignalKey>{SignalKey::kInterrupt, SignalKey::kSuspend}));
}

TEST(LineEditor, LineEndsSplitNoPastedLine) {
  struct Case {
    const char* name;
    std::vector<ScriptedBytes::Step> bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a CR LF split between reads",
       {kPasteStart + "Wuthering Heights\r\nEmily Bronte\r", "\n1847\n" + kPasteEnd},
       {"Wuthering Heights", "Emily Bronte", "1847"}},
      // The burst behind an end mark is pasted text: its LF pairs with the
      // CR before the mark, and its DEL is a byte of the line.
      {"a CR LF split by an end mark",
       {kPasteStart + "\x01*z\r" + kPasteEnd + "\n\x7f"},
       {"\x01*z", "\x7f"}},
      // A key typed after the burst is no pasted byte.
      {"an LF typed after a paste that ends in CR",
       {kPasteStart + "a\r" + kPasteEnd, kPause, "\nb\r"},
       {"a", "", "b"}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(edit(test.bytes).lines, test.lines) << test.name;
  }
}

TEST(LineEditor, UpOffersTheValueThenTheHistoryAndEditsLastUntilTheLineEnds) {
  // Up offers "old" first, then "two"; the edit of "two" is kept while the
  // keys move, and forgotten once the line ends: the history is unchanged.
  Edited edited = edit({kUp + "!" + kUp + "\x7f" + kDown + "?\r" + kUp + kUp + kUp + "\r"},
                       {"one", "two"}, "old");
  EXPECT_EQ(edited.lines, (std::vector<std::string>{"old!?", "two"}));
  edited = edit({kUp + kUp + "\x7f" + kDown + kDown + "new\r" + kUp + kUp + "\r" + kUp + kUp + kUp +
                 kUp + "\r"},
                {"one", "two"});
  EXPECT_EQ(edited.lines, (std::vector<std::string>{"new", "two", "one"}));
}

TEST(LineEditor, EndOfFileOnAnEmptyLineEndsWithALineEndShown) {
  const Edited edited = edit({"ab\x01\x04\r\x04"});
  EXPECT_EQ(edited.lines, (std::vector<std::string>{"b"}));
  EXPECT_TRUE(edited.screen.ends_with("\r\n")) << edited.screen;
}

}  // namespace
}  // namespace kestrel::terminal
