// The line editor through its seam: keys as a terminal sends them, decoded
// by the one decoder, and the line stored; the screen written is kept.
#include "terminal/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "testing/scripted_bytes.h"

namespace kestrel::terminal {
namespace {

class TestTerminal : public EditorTerminal {
 public:
  explicit TestTerminal(std::vector<ScriptedBytes::Step> steps) : bytes_(std::move(steps)) {}
  InputEvent next() override {
    shownBeforeKeys.push_back(screen);
    return decoder_.next(bytes_);
  }
  bool moreWithin(int waitMs) override { return decoder_.moreWithin(bytes_, waitMs); }
  void write(std::string_view bytes) override { screen.append(bytes); }
  std::size_t columns() override { return 80; }
  void signal(SignalKey key) override { signals.push_back(key); }

  std::string screen;
  std::vector<std::string> shownBeforeKeys;  // the screen each time a key is awaited
  std::vector<SignalKey> signals;

 private:
  ScriptedBytes bytes_;
  InputDecoder decoder_;
};

struct Edited {
  std::vector<std::string> lines;
  std::string screen;
  std::vector<std::string> shownBeforeKeys;  // the screen each time a key is awaited
  std::vector<SignalKey> signals;
};

// Edits lines until the input ends; history and kills carry over.
Edited edit(std::vector<ScriptedBytes::Step> steps, std::vector<std::string> history = {},
            std::string offered = "", bool utf8 = false, TerminalKeys keys = shellKeys()) {
  TestTerminal terminal(std::move(steps));
  std::string killed;
  Edited edited;
  for (;;) {
    LineSetup setup;
    setup.prompt = "name: ";
    setup.history = &history;
    setup.offered = offered;
    setup.killed = &killed;
    setup.keys = keys;
    setup.utf8 = utf8;
    setup.controls = Controls::kC0AndUtf8C1;
    LineEditor editor(terminal, setup);
    std::string line;
    if (editor.run(line) == EditedLine::kEnded) {
      break;
    }
    edited.lines.push_back(line);
  }
  edited.screen = terminal.screen;
  edited.shownBeforeKeys = terminal.shownBeforeKeys;
  edited.signals = terminal.signals;
  return edited;
}

const std::string kLeft = "\x1b[D", kUp = "\x1b[A", kDown = "\x1b[B";
const std::string kPasteStart = "\x1b[200~", kPasteEnd = "\x1b[201~";
const ScriptedBytes::Step kPause = ScriptedBytes::pause();

// The shell's keys, but for the erase, kill and word erase keys.
TerminalKeys userKeys(unsigned char erase, unsigned char kill, unsigned char wordErase) {
  TerminalKeys keys = shellKeys();
  keys.erase = erase;
  keys.kill = kill;
  keys.wordErase = wordErase;
  return keys;
}

struct KeyCase {
  const char* name;
  std::vector<ScriptedBytes::Step> keys;  // a line end follows
  std::string stored;
  TerminalKeys terminalKeys = shellKeys();
};

TEST(LineEditor, KeysOfHabitEditAndStoreNoControl) {
  const std::vector<KeyCase> cases = {
      {"controls that edit nothing",
       {"a\x0c\x12\x07\x0f\x18\x1f\x1d"
        "b"},
       "ab"},
      {"a typed tab is text", {"Friend\x09"}, "Friend\x09"},
      {"ctrl+v stores the next key's byte",
       {"a\x16\x07\x16\x03"
        "b"},
       "a\x07\x03"
       "b"},
      {"ctrl+v then enter inserts nothing and ends nothing", {"a\x16\rb"}, "ab"},
      {"ctrl+v then escape stores the escape's byte",
       {"a\x16\x1b", kPause, "b"},
       "a\x1b"
       "b"},
      {"ctrl+v then ctrl+j inserts nothing and ends nothing", {"a\x16\nb"}, "ab"},
      {"ctrl+t at the end swaps the last two", {"ab\x14"}, "ba"},
      {"ctrl+t inside swaps around the cursor", {"abc\x02\x14"}, "acb"},
      {"ctrl+w, then ctrl+y twice", {"one two\x17\x19\x19"}, "one twotwo"},
      {"alt+b twice, alt+d",
       {"one two three\x1b"
        "b\x1b"
        "b\x1b"
        "d",
        kPause},
       "one  three"},
      {"alt+f moves to a word's end",
       {"ab cd\x01\x1b"
        "f",
        kPause, "X"},
       "abX cd"},
      {"alt and two keys in one burst are some terminal's key", {"ab\x1b?y"}, "ab"},
      {"ctrl+left, ctrl+delete", {"one two\x1b[1;5D\x1b[3;5~"}, "one "},
      {"arrows are never stored", {"Smtih" + kLeft + kLeft + kLeft + "\x7fi"}, "Sitih"},
      {"escape, a pause, then the letters", {"\x1b", kPause, "Oliver"}, "Oliver"},
      {"escape, a pause, then a bracket", {"\x1b", kPause, "[note]"}, "[note]"},
      {"a paste keeps its controls and sequences",
       {"a" + kPasteStart + "\x03\x1a\x04\x1b[2J\x09" + kPasteEnd, kPause, "b"},
       "a\x03\x1a\x04\x1b[2J\x09"
       "b"},
      // The terminal's own keys come before the editor's keys of habit.
      {"the terminal's kill key ctrl+h kills, del erases",
       {"one two\x7f\x02\x08z"},
       "zw",
       userKeys(0x7f, 0x08, 0x17)},
      {"the terminal's word erase key del erases a word, ctrl+h a character",
       {"one two\x08\x7f"},
       "one ",
       userKeys(0x08, 0x15, 0x7f)},
      {"the terminal's word erase key ctrl+u erases a word, its kill key ctrl+x kills",
       {"ab\x18one two\x15three"},
       "one three",
       userKeys(0x7f, 0x18, 0x15)},
      {"with the terminal's keys off, the keys of habit erase and kill",
       {"ab\x15one two\x08\x17x y\x7f"},
       "one x ",
       userKeys(0, 0, 0)},
  };
  for (const KeyCase& test : cases) {
    std::vector<ScriptedBytes::Step> keys = test.keys;
    keys.push_back("\r");
    const Edited edited = edit(keys, {}, "", false, test.terminalKeys);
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

// A typed byte that begins a UTF-8 character which never comes whole (a
// Latin-1 key in a UTF-8 locale) shows in caret form before the next key,
// not only once that key comes; a character whose bytes come together is
// one character.
TEST(LineEditor, ATypedByteThatBeginsNoCharacterShowsBeforeTheNextKey) {
  Edited edited = edit({"ab\xE9", kPause, "c\r"}, {}, "", true);
  EXPECT_EQ(edited.lines, (std::vector<std::string>{"ab\xE9"
                                                    "c"}));
  const auto shown = [&edited](const std::string& text) {
    return std::any_of(edited.shownBeforeKeys.begin(), edited.shownBeforeKeys.end(),
                       [&text](const std::string& screen) {
                         return screen.find(text) != std::string::npos &&
                                screen.find('c') == std::string::npos;
                       });
  };
  EXPECT_TRUE(shown("abM-i")) << testing::PrintToString(edited.shownBeforeKeys);
  edited = edit({"ab\xC3\xA9", kPause, "\r"}, {}, "", true);
  EXPECT_EQ(edited.lines, (std::vector<std::string>{"ab\xC3\xA9"}));
  EXPECT_EQ(edited.screen.find("M-"), std::string::npos) << edited.screen;
}

TEST(LineEditor, EndOfFileOnAnEmptyLineEndsWithALineEndShown) {
  const Edited edited = edit({"ab\x01\x04\r\x04"});
  EXPECT_EQ(edited.lines, (std::vector<std::string>{"b"}));
  EXPECT_TRUE(edited.screen.ends_with("\r\n")) << edited.screen;
}

// Bytes that finish or break a character change how the line reads as far
// back as a character is long; a mark or a joiner so made joins the cluster
// before the bytes it was made of. Keys then move and erase whole clusters.
TEST(LineEditor, BytesThatFinishOrBreakACharacterAreMeasuredFromWhereItBegan) {
  if (userCharacter("\xcc\x81").columns != 0 || userCharacter("\xe2\x80\x8d").columns != 0) {
    GTEST_SKIP() << "the system's tables give a combining mark or the joiner a width";
  }
  struct Case {
    const char* name;
    std::vector<ScriptedBytes::Step> keys;  // a line end follows
    std::string stored;
    std::string shown;  // a part of the screen
  };
  // A combining acute pasted short of its last byte, then that byte typed:
  // A and the mark are one cluster.
  const std::string markShort = kPasteStart + "A\xcc" + kPasteEnd;
  const std::vector<Case> cases = {
      {"backspace takes the cluster", {markShort, kPause, "\x81\x7fz"}, "z", ""},
      {"delete takes the cluster", {markShort, kPause, "\x81z\x01\x1b[3~"}, "z", ""},
      {"ctrl+d takes the cluster", {markShort, kPause, "\x81z\x01\x04"}, "z", ""},
      {"ctrl+t swaps the cluster whole", {markShort, kPause, "\x81z\x14"}, "zA\xcc\x81", ""},
      {"a joiner finished, left, a redraw and backspace at the line's start",
       {kPasteStart + "A\xe2\x80" + kPasteEnd, kPause, "\x8d" + kLeft + "\x0c\x7fz"},
       "zA\xe2\x80\x8d",
       ""},
      // Five and six bytes are no UTF-8 whatever their form: each byte is
      // shown in caret form and moves and goes alone.
      {"a lead byte of five, its bytes erased and typed again",
       {"\xf8\xa9Z\x85\x02\x7f\x85\x7f\xa9\x0c\x7f"},
       "\xf8\xa9\x85",
       ""},
      {"a sequence of five bytes",
       {"\xf8\xa9\xa9\x85\x85\x0c\x7f"},
       "\xf8\xa9\xa9\x85",
       "M-xM-)M-)M-^EM-^E"},
      {"a value beyond U+10FFFF", {"\xf4\x90\x80\x80\x0c"}, "\xf4\x90\x80\x80", "M-tM-^PM-^@M-^@"},
      // Bytes a paste ends inside are stored and shown as they are.
      {"a paste that ends inside a character",
       {kPasteStart + "a\xe2\x82" + kPasteEnd},
       "a\xe2\x82",
       "aM-bM-^B"},
  };
  for (const Case& test : cases) {
    std::vector<ScriptedBytes::Step> keys = test.keys;
    keys.push_back("\r");
    const Edited edited = edit(keys, {}, "", true);
    ASSERT_EQ(edited.lines.size(), 1u) << test.name;
    EXPECT_EQ(edited.lines[0], test.stored) << test.name;
    EXPECT_NE(edited.screen.find(test.shown), std::string::npos)
        << test.name << ": " << edited.screen;
  }
}

}  // namespace
}  // namespace kestrel::terminal
