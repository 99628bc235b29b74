#include "terminal/terminal_input.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "terminal/input_decoder.h"
#include "terminal/line_editor.h"
#include "terminal/terminal_device.h"

namespace kestrel::terminal {

namespace {

// The terminal's bytes, read as many at a time as it has. The bytes read
// ahead belong to the next read of any kind, so they are kept here, for the
// whole program, with the one decoder.
class TerminalBytes : public ByteSource {
 public:
  // Reads from the file until the next use; a signal that interrupts a wait
  // calls onInterrupt with the context.
  void use(TerminalFile* file, void (*onInterrupt)(void*) = nullptr, void* context = nullptr) {
    file_ = file;
    onInterrupt_ = onInterrupt;
    context_ = context;
    gone_ = false;
  }

  // True once a read since use() found the terminal hung up; the decoder
  // has it as the end of input.
  bool gone() const { return gone_; }

  Got read(int waitMs, unsigned char& byte) override {
    if (at_ == size_) {
      if (file_ == nullptr) {
        return Got::kClosed;
      }
      const TerminalFile::Got got =
          file_->read(waitMs, buffer_, sizeof buffer_, size_, onInterrupt_, context_);
      at_ = 0;
      if (got != TerminalFile::Got::kBytes) {
        size_ = 0;
        gone_ = gone_ || got == TerminalFile::Got::kGone;
        return got == TerminalFile::Got::kNothingYet ? Got::kNothingYet : Got::kClosed;
      }
    }
    byte = static_cast<unsigned char>(buffer_[at_++]);
    return Got::kByte;
  }
  // Drops the bytes read and not decoded yet.
  void clear() { at_ = size_ = 0; }

 private:
  TerminalFile* file_ = nullptr;
  void (*onInterrupt_)(void*) = nullptr;
  void* context_ = nullptr;
  char buffer_[4096];
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  bool gone_ = false;
};

TerminalBytes gBytes;
InputDecoder gDecoder;
std::string gKilled;  // what the line editor's last kill took, for Ctrl+Y

// The next event of the terminal; the device learns whether a paste is
// under way, so that an end of the program reads the rest of it first.
InputEvent nextEvent() {
  const InputEvent event = gDecoder.next(gBytes);
  notePasteOpen(gDecoder.pasting());
  return event;
}

// Starts the decoder afresh: the keys it held, and the rest of a paste it
// was inside, went to another reader or were thrown away.
void forgetHeldInput() {
  gDecoder = InputDecoder();
  gBytes.clear();
  notePasteOpen(false);
}

bool cursorCanMove() {
  const char* name = std::getenv("TERM");
  return name == nullptr || std::strcmp(name, "dumb") != 0;
}

// The line editor's terminal: events from the decoder, the echo to the
// terminal the user sees (standard output when it is one, else the
// controlling terminal, as when standard output is piped to a log).
class EditingTerminal : public EditorTerminal {
 public:
  EditingTerminal(TerminalFile& screen)
      : screen_(screen), continues_(continues()), resizes_(resizes()) {}

  void attach(LineEditor* editor) { editor_ = editor; }
  // After a stop the shell has written below the line: it is shown again.
  // After a new window size the terminal has moved it: it is drawn again
  // in place.
  static void interrupted(void* context) {
    auto* self = static_cast<EditingTerminal*>(context);
    if (self->editor_ == nullptr) {
      return;
    }
    if (continues() != self->continues_) {
      self->continues_ = continues();
      self->resizes_ = resizes();
      self->editor_->showAgain();
    } else if (resizes() != self->resizes_) {
      self->resizes_ = resizes();
      self->editor_->resized();
    }
  }

  // A stop or a new size that came while the editor was busy, not waiting
  // in a read that the signal could interrupt, is taken before the next key.
  InputEvent next() override {
    interrupted(this);
    return nextEvent();
  }
  void write(std::string_view bytes) override { screen_.write(bytes); }
  std::size_t columns() override { return screen_.columns(); }
  std::size_t rows() override { return screen_.rows(); }
  bool moreWithin(int waitMs) override { return gDecoder.moreWithin(gBytes, waitMs); }
  void signal(SignalKey key) override {
    raiseSignal(key);
    continues_ = continues();
    resizes_ = resizes();
  }

 private:
  TerminalFile& screen_;
  LineEditor* editor_ = nullptr;
  unsigned continues_;
  unsigned resizes_;
};

// The keyboard: the controlling terminal, opened at the first read and
// kept. Its read modes, once set, are held between reads too, a key read's
// or an edited line's, so that keys typed or pasted while the program draws
// or saves are neither echoed, nor turned into signals, nor held back as a
// line the terminal edits (whose length it bounds), until the program ends
// or stops (terminal/terminal_device.h puts the user's back).
TerminalFile& controllingKeyboard() {
  static TerminalFile keyboard;
  return keyboard;
}
std::optional<ReadModes> gKeyboardModes;  // the read modes it holds

// Gives the keyboard the modes of a read of the kind, unless it has them.
Status holdKeyboard(ReadModes modes) {
  if (gKeyboardModes == modes) {
    return Status();
  }
  const Status held = controllingKeyboard().hold(modes);
  gKeyboardModes = held.ok() ? std::optional<ReadModes>(modes) : std::nullopt;
  return held;
}

LineRead edit(TerminalFile& input, const LineRequest& request, std::FILE* stream,
              std::string& line) {
  // The controlling terminal, opened once, where standard output is none.
  TerminalFile shown(stdout);
  TerminalFile& screen = shown.isOpen() ? shown : controllingKeyboard();
  LineSetup setup;
  setup.prompt = request.prompt;
  setup.history = request.history;
  setup.offered = request.offered;
  setup.killed = &gKilled;
  setup.keys = input.keys();
  setup.utf8 = userTextIsUtf8();
  setup.controls = controlsOf(stream);
  EditingTerminal terminal(screen);
  LineEditor editor(terminal, setup);
  terminal.attach(&editor);
  gBytes.use(&input, &EditingTerminal::interrupted, &terminal);
  const EditedLine read = editor.run(line);
  const bool gone = gBytes.gone();
  gBytes.use(nullptr);
  if (gone) {
    line.clear();  // what the editor had when the terminal hung up is no line
    return LineRead::kGone;
  }
  return read == EditedLine::kEnded ? LineRead::kEnded : LineRead::kLine;
}

// A line as the terminal sends it, its echo off: the bytes up to a line
// end; a paste's marks and the special keys are not the line's.
LineRead readSent(TerminalFile& input, std::string& line) {
  gBytes.use(&input);
  line.clear();
  for (;;) {
    const InputEvent event = nextEvent();
    switch (event.kind) {
      case InputEvent::Kind::kByte:
        line.push_back(static_cast<char>(event.byte));
        break;
      case InputEvent::Kind::kLineEnd:
        gBytes.use(nullptr);
        return LineRead::kLine;
      case InputEvent::Kind::kClosed: {
        const bool gone = gBytes.gone();
        gBytes.use(nullptr);
        if (gone) {
          line.clear();
          return LineRead::kGone;
        }
        return line.empty() ? LineRead::kEnded : LineRead::kLine;
      }
      default:
        break;
    }
  }
}

}  // namespace

void releaseKeyboard() {
  if (gKeyboardModes) {
    controllingKeyboard().release();
    gKeyboardModes.reset();
  }
}

Status readKey(Key& key) {
  TerminalFile& keyboard = controllingKeyboard();
  if (!keyboard.isOpen()) {
    // A terminal that hung up before the first key read is no keyboard to
    // open; a hang-up after it is found by the keyboard's own reads.
    if (TerminalFile(stdin).gone()) {
      return Status::ioError("the terminal is closed");
    }
    return readConsoleKey(key);  // the Windows console, or no keyboard at all
  }
  if (const Status held = holdKeyboard(ReadModes::kKey); !held.ok()) {
    return held;
  }
  gBytes.use(&keyboard);
  for (;;) {
    const InputEvent event = nextEvent();
    if (event.kind == InputEvent::Kind::kClosed) {
      gBytes.use(nullptr);
      return Status::ioError("the terminal is closed");
    }
    if (const std::optional<Key> read = keyOfEvent(event)) {
      gBytes.use(nullptr);
      key = keyboard.moreKeysWaiting() ? read->asPasted() : *read;
      return Status();
    }
  }
}

void discardKeysTypedAhead() {
  if (discardTypedKeys()) {
    forgetHeldInput();
  }
}

std::optional<Key> keyOfEvent(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::kByte:
    case InputEvent::Kind::kLineEnd:
      return Key(event.byte, event.pasted);
    case InputEvent::Kind::kKey:
      // Escape alone is a byte no screen takes; every other key, Alt with a
      // key among them (ESC and a letter is some terminal's function key),
      // has no character, so that none answers a menu.
      return event.key == NamedKey::kEscape ? Key(0x1b, event.pasted)
                                            : Key::withoutCharacter(event.pasted);
    default:
      return std::nullopt;  // a paste's marks and the end of input are no keys
  }
}

LineRead readTerminalLine(std::FILE* stream, const LineRequest& request, std::string& line) {
  TerminalFile input(stream);
  if (!input.isOpen()) {
    if (input.gone()) {
      return LineRead::kGone;
    }
    if (readsFromTerminal(stream)) {
      // The Windows console's own line input reads the line, in the user's
      // modes, and takes what the decoder has not read.
      releaseKeyboard();
      forgetHeldInput();
    }
    return LineRead::kNotTerminal;
  }
  // Lines typed on the keyboard of the key reads are edited on it, in the
  // modes it holds from the first read to the end: the user's modes, which
  // say whether the user wants lines edited, are the ones it keeps aside.
  TerminalFile& keyboard = controllingKeyboard();
  if (keyboard.isOpen() && keyboard.sameTerminal(input)) {
    if (keyboard.cooked() && cursorCanMove()) {
      if (holdKeyboard(ReadModes::kLine).ok()) {
        return edit(keyboard, request, stream, line);
      }
    }
    releaseKeyboard();  // a terminal without echo sends its lines as they are
    return readSent(input, line);
  }
  if (input.cooked() && cursorCanMove() && input.hold(ReadModes::kLine).ok()) {
    const LineRead read = edit(input, request, stream, line);
    input.release();
    return read;
  }
  return readSent(input, line);
}

}  // namespace kestrel::terminal
