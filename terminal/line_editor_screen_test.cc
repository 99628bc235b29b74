// The line editor's drawing against a model of the terminal: random keys,
// sent as a terminal sends them and decoded by the one decoder, and after
// each key the screen must show the prompt and the line laid out as the
// terminal lays it out, with the cursor on the cell of the line's cursor.
// The editor does not tell where its cursor is: a plain model of the keys
// follows the line and its cursor, and what Enter stores must be its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/line_editor.h"
#include "testing/terminal_model.h"

namespace kestrel::terminal {
namespace {

// What a key does to the plain model of the line.
enum class Act {
  kText,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kBackspace,
  kDelete,
  kKillToEnd,
  kKillToStart,
  kRuboutWord,
  kTranspose,
  kYank,
  kWordLeft,
  kWordRight,
  kEnter,
};

struct Key {
  std::string name;   // as a failure lists it
  std::string bytes;  // as the terminal sends it
  Act act = Act::kText;
  std::string text;  // kText: the character the line gets
};

Key text(const std::string& character) {
  return {character, character, Act::kText, character};
}

// Ctrl+V and a control byte: the byte goes into the line, shown in caret form.
Key quoted(char control) {
  return {"^V" + std::string(1, control == 0x7f ? '?' : static_cast<char>(control + 0x40)),
          "\x16" + std::string(1, control), Act::kText, std::string(1, control)};
}

const std::vector<Key> kEditKeys = {
    {"Left", "\x1b[D", Act::kLeft, ""},
    {"Right", "\x1b[C", Act::kRight, ""},
    {"Home", "\x1b[H", Act::kHome, ""},
    {"End", "\x1b[F", Act::kEnd, ""},
    {"Backspace", "\x7f", Act::kBackspace, ""},
    {"Delete", "\x1b[3~", Act::kDelete, ""},
    {"Ctrl+A", "\x01", Act::kHome, ""},
    {"Ctrl+E", "\x05", Act::kEnd, ""},
    {"Ctrl+K", "\x0b", Act::kKillToEnd, ""},
    {"Ctrl+U", "\x15", Act::kKillToStart, ""},
    {"Ctrl+W", "\x17", Act::kRuboutWord, ""},
    {"Ctrl+T", "\x14", Act::kTranspose, ""},
    {"Ctrl+Y", "\x19", Act::kYank, ""},
    {"Alt+b", "\033b", Act::kWordLeft, ""},
    {"Alt+f", "\033f", Act::kWordRight, ""},
    {"Ctrl+Left", "\x1b[1;5D", Act::kWordLeft, ""},
    {"Ctrl+Right", "\x1b[1;5C", Act::kWordRight, ""},
};
const Key kEnter = {"Enter", "\r", Act::kEnter, ""};

const Key& editKey(std::string_view name) {
  return *std::find_if(kEditKeys.begin(), kEditKeys.end(),
                       [name](const Key& key) { return key.name == name; });
}

bool isControl(const std::string& character) {
  const auto byte = static_cast<unsigned char>(character[0]);
  return byte < 0x20 || byte == 0x7f;
}

// A character of a word, as the editor's word moves take it: a letter, a
// digit, or any character beyond ASCII.
bool inWord(const std::string& character) {
  const auto byte = static_cast<unsigned char>(character[0]);
  return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 'A' && byte <= 'Z');
}

// The line as a list of characters and a cursor before one of them, and
// what the last kill took.
struct PlainLine {
  using Text = std::vector<std::string>;
  Text characters;
  std::size_t cursor = 0;
  Text killed;

  void kill(std::size_t from, std::size_t to) {
    if (from < to) {
      killed.assign(characters.begin() + from, characters.begin() + to);
      characters.erase(characters.begin() + from, characters.begin() + to);
      cursor = from;
    }
  }
  void insert(const Text& text) {
    characters.insert(characters.begin() + cursor, text.begin(), text.end());
    cursor += text.size();
  }
  std::size_t wordLeft() const {
    std::size_t at = cursor;
    while (at > 0 && !inWord(characters[at - 1])) {
      --at;
    }
    while (at > 0 && inWord(characters[at - 1])) {
      --at;
    }
    return at;
  }
  std::size_t wordRight() const {
    std::size_t at = cursor;
    while (at < characters.size() && !inWord(characters[at])) {
      ++at;
    }
    while (at < characters.size() && inWord(characters[at])) {
      ++at;
    }
    return at;
  }

  void apply(const Key& key) {
    const std::size_t size = characters.size();
    const auto blank = [this](std::size_t at) {
      return characters[at] == " " || characters[at] == "\t";
    };
    switch (key.act) {
      case Act::kText:
        insert({key.text});
        break;
      case Act::kLeft:
        cursor -= cursor > 0 ? 1 : 0;
        break;
      case Act::kRight:
        cursor += cursor < size ? 1 : 0;
        break;
      case Act::kHome:
        cursor = 0;
        break;
      case Act::kEnd:
        cursor = size;
        break;
      case Act::kBackspace:
        if (cursor > 0) {
          characters.erase(characters.begin() + --cursor);
        }
        break;
      case Act::kDelete:
        if (cursor < size) {
          characters.erase(characters.begin() + cursor);
        }
        break;
      case Act::kKillToEnd:
        kill(cursor, size);
        break;
      case Act::kKillToStart:
        kill(0, cursor);
        break;
      case Act::kRuboutWord: {
        std::size_t from = cursor;
        while (from > 0 && blank(from - 1)) {
          --from;
        }
        while (from > 0 && !blank(from - 1)) {
          --from;
        }
        kill(from, cursor);
        break;
      }
      case Act::kTranspose: {
        // The character before the cursor with the one under it, the
        // cursor moving on; at the end, the last two.
        const std::size_t second = cursor == size ? cursor - 1 : cursor;
        if (size >= 2 && cursor > 0) {
          std::swap(characters[second - 1], characters[second]);
          cursor = second + 1;
        }
        break;
      }
      case Act::kYank:
        insert(killed);
        break;
      case Act::kWordLeft:
        cursor = wordLeft();
        break;
      case Act::kWordRight:
        cursor = wordRight();
        break;
      case Act::kEnter:
        break;
    }
  }

  std::string bytes() const {
    std::string all;
    for (const std::string& character : characters) {
      all += character;
    }
    return all;
  }
};

const std::string kPrompt = "name: ";

// The screen the prompt and the line should make at the width: each
// character in turn, one that does not fit in what is left of the row (a
// wide one, or a control's caret form) starting the next row.
struct Layout {
  std::vector<std::string> rows;  // as TerminalModel::rows() gives them
  std::size_t cursorRow = 0, cursorColumn = 0;
  std::size_t lastRow = 0;  // the row of the line's last cell
};

Layout layOut(const PlainLine& line, std::size_t width) {
  Layout layout;
  std::size_t cell = 0;
  const auto place = [&](const std::string& shown, std::size_t columns) {
    if (cell % width + columns > width) {
      cell = (cell / width + 1) * width;
    }
    layout.rows.resize(std::max(layout.rows.size(), cell / width + 1));
    layout.rows[cell / width] += shown;
    const std::size_t at = cell;
    cell += columns;
    return at;
  };
  for (char byte : kPrompt) {
    place(std::string(1, byte), 1);
  }
  std::size_t cursorCell = 0;
  for (std::size_t i = 0; i < line.characters.size(); ++i) {
    const std::string& character = line.characters[i];
    std::size_t at = 0;
    if (isControl(character)) {
      const char form = character[0] == 0x7f ? '?' : static_cast<char>(character[0] + 0x40);
      at = place("^" + std::string(1, form), 2);
    } else {
      at = place(character, character == "日" ? 2 : 1);
    }
    if (i == line.cursor) {
      cursorCell = at;
    }
  }
  if (line.cursor == line.characters.size()) {
    cursorCell = cell;
  }
  for (std::string& row : layout.rows) {
    row.erase(row.find_last_not_of(' ') + 1);
  }
  while (!layout.rows.empty() && layout.rows.back().empty()) {
    layout.rows.pop_back();
  }
  layout.cursorRow = cursorCell / width;
  layout.cursorColumn = cursorCell % width;
  layout.lastRow = (cell - 1) / width;
  return layout;
}

// One key's bytes as the decoder reads them; once they are read, a wait
// finds nothing, as between a person's keys.
class KeySource : public ByteSource {
 public:
  void start(const std::string& bytes) {
    bytes_ = bytes;
    at_ = 0;
  }
  bool used() const { return at_ == bytes_.size(); }
  Got read(int waitMs, unsigned char& byte) override {
    if (at_ < bytes_.size()) {
      byte = static_cast<unsigned char>(bytes_[at_++]);
      return Got::kByte;
    }
    return waitMs == kForever ? Got::kClosed : Got::kNothingYet;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

std::string joined(const std::vector<std::string>& rows) {
  std::string all;
  for (const std::string& row : rows) {
    all += "|" + row + "|\n";
  }
  return all;
}

// The editor draws on the model; before each key after the first, the
// screen the last one left is held against the layout of the plain line.
class ModelTerminal : public EditorTerminal {
 public:
  ModelTerminal(std::size_t width, std::size_t height, const std::vector<Key>& keys)
      : model(width, height), width_(width), height_(height), keys_(keys) {
    model.write(kPrompt);
  }
  InputEvent next() override {
    if (source_.used()) {
      if (done_ > 0) {
        check();
      }
      if (!difference.empty() || done_ == keys_.size()) {
        return InputEvent{};  // the input ends: the run is over
      }
      plain.apply(keys_[done_]);
      source_.start(keys_[done_++].bytes);
    }
    return decoder_.next(source_);
  }
  void write(std::string_view bytes) override {
    if (bytes.empty()) {
      return;
    }
    model.write(bytes);
    for (char byte : bytes) {
      written_ += byte == 0x1b ? std::string("\\e") : std::string(1, byte);
    }
    written_ += "|";
  }
  std::size_t columns() override { return width_; }
  std::size_t rows() override { return height_; }
  void signal(SignalKey) override { difference = "a signal"; }

  // Holds the screen against the layout; after Enter, the cursor must be at
  // the start of the row below the line.
  void check() {
    const Layout layout = layOut(plain, width_);
    const bool entered = keys_[done_ - 1].act == Act::kEnter;
    const std::size_t row = entered ? layout.lastRow + 1 : layout.cursorRow;
    const std::size_t column = entered ? 0 : layout.cursorColumn;
    if (height_ > 0) {
      checkWindow(layout, row, column);
      return;
    }
    // A prompt that fills its last row leaves the terminal waiting at the
    // margin: until the editor writes, the next character still goes where
    // the line starts.
    const bool promptWaits =
        written_.empty() && model.pending() && row == model.row() + 1 && column == 0;
    // An empty line after such a prompt has a row of its own once the
    // editor has been there; Enter may leave it blank above the cursor.
    const bool emptyRowKept = entered && plain.characters.empty() && kPrompt.size() % width_ == 0 &&
                              model.row() == row + 1 && model.column() == 0 && !model.pending();
    if (!model.faults().empty() || model.rows() != layout.rows ||
        (!promptWaits && !emptyRowKept &&
         (model.row() != row || model.column() != column || model.pending()))) {
      difference = "after key " + std::to_string(done_) + " (" + keys_[done_ - 1].name + "):\n" +
                   model.faults() + "the screen:\n" + joined(model.rows()) + "the cursor at row " +
                   std::to_string(model.row()) + " column " + std::to_string(model.column()) +
                   (model.pending() ? ", a wrap pending" : "") + "\nexpected:\n" +
                   joined(layout.rows) + "the cursor at row " + std::to_string(row) + " column " +
                   std::to_string(column) + "\nthe editor wrote: " + written_;
    }
  }

  // In a window: it must show the rows of the layout around the cursor's,
  // the cursor on its cell.
  void checkWindow(const Layout& layout, std::size_t row, std::size_t column) {
    std::vector<std::string> expected;
    const std::size_t top = row >= model.row() ? row - model.row() : 0;
    for (std::size_t i = top; i < top + height_; ++i) {
      expected.push_back(i < layout.rows.size() ? layout.rows[i] : std::string());
    }
    if (!model.faults().empty() || row < model.row() || model.window() != expected ||
        model.column() != column || model.pending()) {
      difference = "after key " + std::to_string(done_) + " (" + keys_[done_ - 1].name + "):\n" +
                   model.faults() + "the window:\n" + joined(model.window()) +
                   "the cursor at its row " + std::to_string(model.row()) + " column " +
                   std::to_string(model.column()) + (model.pending() ? ", a wrap pending" : "") +
                   "\nexpected the line's row " + std::to_string(row) + " column " +
                   std::to_string(column) + ", the rows:\n" + joined(layout.rows) +
                   "the editor wrote: " + written_;
    }
  }

  TerminalModel model;
  PlainLine plain;
  std::string difference;  // the first one found, empty while none

 private:
  std::size_t width_;
  std::size_t height_;  // 0: no window
  const std::vector<Key>& keys_;
  std::size_t done_ = 0;
  KeySource source_;
  InputDecoder decoder_;
  std::string written_;  // each write, "|" after it, ESC as "\e"
};

// Types the keys (ending with Enter) at the width; the first difference
// from the layout or from the plain line, empty when there is none.
std::string typed(std::size_t width, bool utf8, const std::vector<Key>& keys,
                  std::size_t height = 0) {
  ModelTerminal terminal(width, height, keys);
  std::string killed;
  LineSetup setup;
  setup.prompt = kPrompt;
  setup.killed = &killed;
  setup.keys.erase = 0x7f;
  setup.keys.kill = 0x15;
  setup.keys.wordErase = 0x17;
  setup.utf8 = utf8;
  setup.controls = utf8 ? Controls::kC0AndUtf8C1 : Controls::kC0AndC1;
  LineEditor editor(terminal, setup);
  std::string line;
  editor.run(line);
  if (terminal.difference.empty()) {
    terminal.check();  // Enter is not followed by a read
  }
  if (terminal.difference.empty() && line != terminal.plain.bytes()) {
    terminal.difference = "Enter stored \"" + line + "\", not \"" + terminal.plain.bytes() + "\"";
  }
  return terminal.difference;
}

std::vector<Key> randomKeys(std::uint32_t seed, std::size_t width, bool utf8,
                            std::size_t rows = 3) {
  std::mt19937 random(seed);
  const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<Key> texts;
  for (const char* character : {"a", "b", "x", "Z", "7", " ", " ", ".", "-", ",", "'", "!"}) {
    texts.push_back(text(character));
  }
  if (utf8) {
    for (const char* character : {"é", "ж", "日", "日"}) {
      texts.push_back(text(character));
    }
  }
  std::vector<Key> keys;
  // Enough text to fill a few rows at the width, with edits between.
  const std::size_t count = 1 + below(rows * width + 20);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t pick = below(20);
    if (pick < 11) {
      keys.push_back(texts[below(texts.size())]);
    } else if (pick == 11) {
      keys.push_back(quoted("\x07\x09\x7f"[below(3)]));
    } else {
      keys.push_back(kEditKeys[below(kEditKeys.size())]);
    }
  }
  keys.push_back(kEnter);
  return keys;
}

std::string named(const std::vector<Key>& keys) {
  std::string names;
  for (const Key& key : keys) {
    names += (names.empty() ? "" : " ") + key.name;
  }
  return names;
}

// Types random keys at each width, up to three sequences that differ.
void typeRandomKeys(bool utf8) {
  int failures = 0;
  for (std::size_t width : {5, 6, 8, 13, 80}) {
    for (std::uint32_t seed = 1; seed <= 300 && failures < 3; ++seed) {
      const std::vector<Key> keys = randomKeys(seed, width, utf8);
      const std::string difference = typed(width, utf8, keys);
      if (!difference.empty()) {
        ++failures;
        ADD_FAILURE() << "width " << width << ", seed " << seed << ", keys: " << named(keys) << "\n"
                      << difference;
      }
    }
  }
}

// UTF-8 rows need the widths the layout takes for é, ж and 日.
bool utf8WidthsKnown() {
  return userTextIsUtf8() && userCharacter("é").columns == 1 && userCharacter("ж").columns == 1 &&
         userCharacter("日").columns == 2;
}

TEST(LineEditorScreen, RandomKeysDrawTheLineAsTheTerminalLaysItOut) {
  typeRandomKeys(false);
}

TEST(LineEditorScreen, RandomKeysWithUtf8CharactersDrawTheLineAsTheTerminalLaysItOut) {
  if (!utf8WidthsKnown()) {
    GTEST_SKIP() << "the characters here are not UTF-8 of known widths";
  }
  typeRandomKeys(true);
}

// In windows lower than the line: long lines and edits all along them,
// with wide characters where the locale has them.
TEST(LineEditorScreen, RandomKeysInALowWindowShowTheRowsAroundTheCursor) {
  const bool utf8 = utf8WidthsKnown();
  int failures = 0;
  for (std::size_t height : {3, 4, 5, 6}) {
    for (std::size_t width : {5, 8, 13}) {
      for (std::uint32_t seed = 1; seed <= 150 && failures < 3; ++seed) {
        const std::vector<Key> keys = randomKeys(seed, width, utf8, 2 * height + 2);
        const std::string difference = typed(width, utf8, keys, height);
        if (!difference.empty()) {
          ++failures;
          ADD_FAILURE() << "width " << width << ", height " << height << ", seed " << seed
                        << ", keys: " << named(keys) << "\n"
                        << difference;
        }
      }
    }
  }
}

// A caret form or a wide character that does not fit in what is left of
// its row, as the random keys found it, at its smallest.
TEST(LineEditorScreen, ACharacterMovedToTheNextRowIsDrawnThereAndLeavesNothingBehind) {
  const Key& left = editKey("Left");
  struct Case {
    const char* name;
    std::size_t width;
    bool utf8;
    std::vector<Key> keys;
  };
  const std::vector<Case> cases = {
      // At the end of the line the next row is not on the screen yet: a
      // terminal at its last row does not move down to it.
      {"a caret form typed at the last column",
       5,
       false,
       {text("a"), text("b"), text("c"), quoted(0x07), kEnter}},
      {"a wide character typed at the last column",
       5,
       true,
       {text("a"), text("b"), text("c"), text("日"), kEnter}},
      // What was in the last column before the insertion stays there.
      {"a caret form put in before the last column's character",
       5,
       false,
       {text("a"), text("b"), text("c"), text("d"), left, quoted(0x07), kEnter}},
      {"a wide character put in before the last column's character",
       5,
       true,
       {text("a"), text("b"), text("c"), text("d"), left, text("日"), kEnter}},
      // The swap makes the line no shorter in bytes, but shorter on screen.
      {"a caret form swapped back into the gap it left",
       5,
       false,
       {text("b"), text("c"), quoted(0x07), text("d"), editKey("Home"), text("a"), editKey("End"),
        editKey("Ctrl+T"), kEnter}},
  };
  for (const Case& test : cases) {
    if (!test.utf8 || utf8WidthsKnown()) {
      const std::string difference = typed(test.width, test.utf8, test.keys);
      if (!difference.empty()) {
        ADD_FAILURE() << test.name << ", width " << test.width << ": " << difference;
      }
    }
  }
}

}  // namespace
}  // namespace kestrel::terminal
