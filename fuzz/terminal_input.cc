// Fuzzes the terminal's input path: bytes and pauses as a terminal sends
// them, decoded by the one decoder and edited into lines by the line editor,
// until the input ends. Every run must end, and the decoder must make
// progress. Two plain models say what the stored lines must be, each for
// the inputs it covers:
//
// - one paste (its start mark, then text without an Escape, then perhaps
//   its end mark and a burst of more such text): the lines are the pasted
//   bytes, split at CR, LF and CR LF, whatever the bytes are;
// - typed keys only (printable ASCII, Backspace, Ctrl+A, Ctrl+E and line
//   ends): a line and a cursor, edited as a person expects.
//
// For any input, a line stored before any paste holds no Escape unless
// Ctrl+V was typed: a typed Escape starts a key, never text, and only
// Ctrl+V makes the next key's byte text.
//
// The input: a byte of columns, a byte of settings (UTF-8, the controls,
// the shell's keys, the prompt's width), then the script, byte by byte,
// where a few byte values are operations:
//   FF  a pause: a read that waits for a byte finds nothing
//   FE  a paste's start mark, ESC [200~
//   FD  a paste's end mark, ESC [201~
//   FC  the next byte as it is, whatever its value
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/input_decoder.h"
#include "terminal/line_editor.h"
#include "testing/scripted_bytes.h"

namespace {

using kestrel::terminal::ByteSource;
using kestrel::terminal::Controls;
using kestrel::terminal::EditedLine;
using kestrel::terminal::EditorTerminal;
using kestrel::terminal::InputDecoder;
using kestrel::terminal::InputEvent;
using kestrel::terminal::LineEditor;
using kestrel::terminal::LineSetup;
using kestrel::terminal::ScriptedBytes;
using kestrel::terminal::SignalKey;
using kestrel::terminal::TerminalKeys;

constexpr unsigned char kPauseOp = 0xff, kPasteStartOp = 0xfe, kPasteEndOp = 0xfd,
                        kLiteralOp = 0xfc;
constexpr std::string_view kPasteStart = "\x1b[200~", kPasteEnd = "\x1b[201~";
constexpr int kPause = -1;  // in a script of items, the pause between bytes

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "terminal input: %s\n", what);
    std::abort();
  }
}

// The script as items: each a byte, or kPause. The bytes between two
// pauses arrive together, in one read.
std::vector<int> itemsOf(const std::uint8_t* data, std::size_t size) {
  std::vector<int> items;
  for (std::size_t at = 0; at < size; ++at) {
    const std::uint8_t op = data[at];
    if (op == kPauseOp) {
      items.push_back(kPause);
    } else if (op == kPasteStartOp || op == kPasteEndOp) {
      for (char byte : op == kPasteStartOp ? kPasteStart : kPasteEnd) {
        items.push_back(static_cast<unsigned char>(byte));
      }
    } else if (op == kLiteralOp && at + 1 < size) {
      items.push_back(data[++at]);
    } else {
      items.push_back(op);
    }
  }
  return items;
}

std::vector<ScriptedBytes::Step> stepsOf(const std::vector<int>& items) {
  std::vector<ScriptedBytes::Step> steps;
  std::string burst;
  for (int item : items) {
    if (item == kPause) {
      steps.push_back(burst);
      steps.push_back(ScriptedBytes::pause());
      burst.clear();
    } else {
      burst.push_back(static_cast<char>(item));
    }
  }
  steps.push_back(burst);
  return steps;
}

// The source's reads counted, so that a decoder stuck reading is caught.
class CountedSource : public ByteSource {
 public:
  CountedSource(std::vector<ScriptedBytes::Step> steps, std::size_t limit)
      : bytes_(std::move(steps)), limit_(limit) {}

  Got read(int waitMs, unsigned char& byte) override {
    require(++reads_ <= limit_, "the decoder keeps reading without end");
    const Got got = bytes_.read(waitMs, byte);
    closed_ = got == Got::kClosed;
    return got;
  }
  bool closed() const { return closed_; }

 private:
  ScriptedBytes bytes_;
  std::size_t limit_;
  std::size_t reads_ = 0;
  bool closed_ = false;
};

// The editor's terminal. Kills and yanks can double a line with each few
// keys, and every redraw writes the whole line, so the echo has a budget:
// once it is spent the input is cut short, as if closed.
class FuzzTerminal : public EditorTerminal {
 public:
  static constexpr std::size_t kEchoBudget = 1 << 18;

  FuzzTerminal(CountedSource& source, std::size_t columns, std::size_t limit)
      : source_(source), columns_(columns), limit_(limit) {}

  InputEvent next() override {
    if (echoed_ > kEchoBudget) {
      return InputEvent{};  // the end of input
    }
    require(++events_ <= limit_, "the decoder makes events without end");
    const InputEvent event = decoder_.next(source_);
    sawPaste_ = sawPaste_ || event.pasted || event.kind == InputEvent::Kind::kPasteStart;
    return event;
  }
  void write(std::string_view bytes) override { echoed_ += bytes.size(); }
  std::size_t columns() override { return columns_; }
  bool moreWithin(int waitMs) override { return decoder_.moreWithin(source_, waitMs); }
  void signal(SignalKey) override {}

  bool sawPaste() const { return sawPaste_; }
  bool cutShort() const { return echoed_ > kEchoBudget; }

 private:
  CountedSource& source_;
  InputDecoder decoder_;
  std::size_t columns_;
  std::size_t limit_;
  std::size_t events_ = 0;
  std::size_t echoed_ = 0;
  bool sawPaste_ = false;
};

// The bytes split into lines at CR, LF and CR LF; the last needs no end.
std::vector<std::string> linesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\r' || bytes[at] == '\n') {
      if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
        ++at;
      }
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(bytes[at]);
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

// The paste model: the lines of a script that is one paste, else false.
bool pastedLines(const std::vector<int>& items, std::vector<std::string>& lines) {
  std::string bytes;
  std::size_t at = 0;
  for (; at < items.size() && at < kPasteStart.size(); ++at) {
    if (items[at] != static_cast<unsigned char>(kPasteStart[at])) {
      return false;
    }
  }
  if (at < kPasteStart.size()) {
    return false;
  }
  bool ended = false;
  for (; at < items.size(); ++at) {
    if (items[at] == kPause) {
      if (ended) {
        return false;  // the burst is over: what follows is typed
      }
      continue;  // inside the paste a pause changes nothing
    }
    if (items[at] == 0x1b) {
      if (ended || items.size() - at < kPasteEnd.size()) {
        return false;
      }
      for (std::size_t mark = 0; mark < kPasteEnd.size(); ++mark) {
        if (items[at + mark] != static_cast<unsigned char>(kPasteEnd[mark])) {
          return false;
        }
      }
      ended = true;
      at += kPasteEnd.size() - 1;
      continue;
    }
    bytes.push_back(static_cast<char>(items[at]));
  }
  lines = linesOf(bytes);
  return true;
}

// The typed model: the lines of a script of plain typed keys, else false.
bool typedLines(const std::vector<int>& items, std::vector<std::string>& lines) {
  std::string line;
  std::size_t cursor = 0;
  bool afterCr = false;
  for (int item : items) {
    if (item == kPause) {
      continue;  // no Escape waits on it: a pause changes nothing
    }
    const bool pairsWithCr = afterCr && item == '\n';
    afterCr = item == '\r';
    if (pairsWithCr) {
      continue;
    }
    if (item == '\r' || item == '\n') {
      lines.push_back(line);
      line.clear();
      cursor = 0;
    } else if (item == 0x7f) {
      if (cursor > 0) {
        line.erase(--cursor, 1);
      }
    } else if (item == 0x01) {
      cursor = 0;
    } else if (item == 0x05) {
      cursor = line.size();
    } else if (item >= 0x20 && item < 0x7f) {
      line.insert(cursor++, 1, static_cast<char>(item));
    } else {
      return false;
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::size_t columns = 1 + data[0] % 32;
  const std::uint8_t settings = data[1];
  const std::vector<int> items = itemsOf(data + 2, size - 2);
  const bool quoted = std::find(items.begin(), items.end(), 0x16) != items.end();  // Ctrl+V

  const TerminalKeys keys = (settings & 8) != 0 ? kestrel::terminal::shellKeys() : TerminalKeys{};
  const std::string prompt(settings >> 4, '>');
  std::vector<std::string> history;
  std::string killed;

  // Every read and every event takes a byte or ends a pause, a paste or
  // the input; a few of each per item are plenty.
  const std::size_t limit = 8 * items.size() + 32;
  CountedSource source(stepsOf(items), limit);
  FuzzTerminal terminal(source, columns, limit);
  std::vector<std::string> stored;
  for (;;) {
    require(stored.size() <= items.size(), "more lines than the input has bytes");
    LineSetup setup;
    setup.prompt = prompt;
    setup.history = &history;
    setup.offered = "offered";
    setup.killed = &killed;
    setup.keys = keys;
    setup.utf8 = (settings & 1) != 0;
    setup.controls = static_cast<Controls>((settings >> 1) & 3);
    LineEditor editor(terminal, setup);
    std::string line;
    if (editor.run(line) == EditedLine::kEnded) {
      require(line.empty(), "an ended read gave bytes");
      if (source.closed() || terminal.cutShort()) {
        break;
      }
      continue;  // the end-of-file key, with more input behind it
    }
    require(terminal.sawPaste() || quoted || line.find('\x1b') == std::string::npos,
            "a typed Escape was stored");
    stored.push_back(line);
  }

  if (terminal.cutShort()) {
    return 0;  // the models know no budget
  }
  std::vector<std::string> expected;
  if (pastedLines(items, expected)) {
    require(stored == expected, "the lines differ from the pasted text's");
  }
  expected.clear();
  if (typedLines(items, expected)) {
    require(stored == expected, "the lines differ from the typed keys'");
  }
  return 0;
}
