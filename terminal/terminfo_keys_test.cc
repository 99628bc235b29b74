// Every key of every terminal the terminfo database knows is one key: each
// key capability beginning with Escape, of every terminal `toe -a` lists
// (`infocmp -1 -x`), read whole and split at each byte, stores nothing at a
// line and gives a menu no character. The table is built here, at test
// time, from the system's database; without `toe` the test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "terminal/line_editor.h"
#include "terminal/terminal_input.h"
#include "testing/scripted_bytes.h"

namespace kestrel::terminal {
namespace {

// The standard output of a shell command; "" when it cannot run.
std::string outputOf(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      output.append(buffer, got);
    }
    pclose(pipe);
  }
  return output;
}

// A terminfo string's bytes: its escapes (\E, ^X, \r, \177 ...) undone and
// its delays ($<5>) left out, which the terminal never sends.
std::string bytesOf(const std::string& text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '$' && at + 1 < text.size() && text[at + 1] == '<') {
      const std::size_t end = text.find('>', at);
      if (end != std::string::npos) {
        at = end;
        continue;
      }
    }
    if (c == '^' && at + 1 < text.size()) {
      const char next = text[++at];
      bytes.push_back(next == '?' ? '\x7f' : static_cast<char>(next & 0x1f));
      continue;
    }
    if (c != '\\' || at + 1 == text.size()) {
      bytes.push_back(c);
      continue;
    }
    const char next = text[++at];
    if (next >= '0' && next <= '7') {
      int value = 0;
      int digits = 0;
      for (; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++digits) {
        value = value * 8 + (text[at++] - '0');
      }
      --at;
      bytes.push_back(static_cast<char>(digits == 1 && value == 0 ? 0x80 : value));
      continue;
    }
    switch (next) {
      case 'E':
      case 'e':
        bytes.push_back('\x1b');
        break;
      case 'n':
      case 'l':
        bytes.push_back('\n');
        break;
      case 'r':
        bytes.push_back('\r');
        break;
      case 't':
        bytes.push_back('\t');
        break;
      case 'b':
        bytes.push_back('\b');
        break;
      case 'f':
        bytes.push_back('\f');
        break;
      case 's':
        bytes.push_back(' ');
        break;
      default:
        bytes.push_back(next);  // \^ \\ \, \:
        break;
    }
  }
  return bytes;
}

// Every key capability that begins with Escape and has more after it, of
// every terminal the database lists.
std::set<std::string> terminfoKeySequences() {
  std::set<std::string> sequences;
  const std::string names = outputOf("toe -a 2>/dev/null | cut -f1");
  std::size_t from = 0;
  for (std::size_t end; (end = names.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string name = names.substr(from, end - from);
    if (name.empty() ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "+-._") != std::string::npos) {
      continue;
    }
    const std::string entry = outputOf("infocmp -1 -x '" + name + "' 2>/dev/null");
    std::size_t line = 0;
    for (std::size_t stop; (stop = entry.find('\n', line)) != std::string::npos; line = stop + 1) {
      const std::string text = entry.substr(line, stop - line);
      const std::size_t equals = text.find('=');
      if (text.size() < 3 || text[0] != '\t' || text[1] != 'k' || equals == std::string::npos ||
          text.back() != ',') {
        continue;
      }
      const std::string bytes = bytesOf(text.substr(equals + 1, text.size() - equals - 2));
      if (bytes.size() > 1 && bytes[0] == '\x1b') {
        sequences.insert(bytes);
      }
    }
  }
  return sequences;
}

// The test's editor terminal: the scripted bytes through the one decoder.
class ScriptTerminal : public EditorTerminal {
 public:
  explicit ScriptTerminal(std::vector<ScriptedBytes::Step> steps) : bytes_(std::move(steps)) {}
  InputEvent next() override { return decoder_.next(bytes_); }
  void write(std::string_view) override {}
  std::size_t columns() override { return 80; }
  void signal(SignalKey) override { signalled = true; }
  bool signalled = false;

 private:
  ScriptedBytes bytes_;
  InputDecoder decoder_;
};

// The sequence whole (at 0) or split in two reads at the byte.
std::vector<ScriptedBytes::Step> keyAndAfter(const std::string& sequence, std::size_t split,
                                             const std::string& before, const std::string& after) {
  std::vector<ScriptedBytes::Step> steps;
  if (split == 0) {
    steps.push_back(before + sequence);
  } else {
    steps.push_back(before + sequence.substr(0, split));
    steps.push_back(sequence.substr(split));
  }
  steps.push_back(ScriptedBytes::pause());
  steps.push_back(after);
  return steps;
}

std::string shown(const std::string& bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    char hex[5];
    std::snprintf(hex, sizeof hex, byte < 0x20 || byte >= 0x7f ? "\\x%02x" : "%c", byte);
    text += hex;
  }
  return text;
}

TEST(TerminfoKeys, EveryTerminalsKeyIsOneKeyAtALineAndAtAMenu) {
  const std::set<std::string> sequences = terminfoKeySequences();
  if (sequences.empty()) {
    GTEST_SKIP() << "no terminfo database to read (toe and infocmp, Debian package ncurses-bin)";
  }
  std::size_t checked = 0;
  for (const std::string& sequence : sequences) {
    for (std::size_t split = 0; split < sequence.size(); ++split) {
      SCOPED_TRACE(shown(sequence) + " split at " + std::to_string(split));
      ++checked;
      // At a line: typed text around the key, which stores nothing (a key
      // the editor uses may move the cursor: Home stores "ba").
      ScriptTerminal terminal(keyAndAfter(sequence, split, "a", "b\r"));
      LineSetup setup;
      setup.keys = shellKeys();
      setup.utf8 = true;
      LineEditor editor(terminal, setup);
      std::string line;
      ASSERT_EQ(editor.run(line), EditedLine::kLine);
      std::sort(line.begin(), line.end());
      EXPECT_EQ(line, "ab");
      EXPECT_FALSE(terminal.signalled);

      // At a menu: keys without a character (or the Escape key, which no
      // menu takes), then the typed x.
      ScriptedBytes bytes(keyAndAfter(sequence, split, "", "x"));
      InputDecoder decoder;
      std::string characters;
      for (InputEvent event = decoder.next(bytes); event.kind != InputEvent::Kind::kClosed;
           event = decoder.next(bytes)) {
        const std::optional<Key> key = keyOfEvent(event);
        if (key && key->hasCharacter() && key->code() != 0x1b) {
          characters.push_back(static_cast<char>(key->code()));
        }
      }
      EXPECT_EQ(characters, "x");
    }
  }
  // The Linux console's F1 and VT52's keypad are in every database.
  EXPECT_TRUE(sequences.count("\x1b[[A") == 1 && sequences.count("\x1b?p") == 1);
  RecordProperty("sequences", static_cast<int>(sequences.size()));
  RecordProperty("checked", static_cast<int>(checked));
}

}  // namespace
}  // namespace kestrel::terminal
