/*
 * Writes go into a buffer with their control bytes made visible, and reach the output stream in
 * one write at 64 KiB or before any key read, line read, clear or progress line, so a prompt
 * always shows before the program waits. Each flush also records the text left on the cursor's
 * last row, which a terminal line read is given as its prompt. Lines come either through the
 * terminal layer, with one history per prompt kind, or byte by byte through a decoder that splits
 * CR, LF and CR LF and keeps its state from one line to the next.
 */
#include "console/std_console.h"

#include <cstdio>
#include <string_view>

#include "base/fatal_error.h"
#include "terminal/progress_row.h"
#include "terminal/terminal.h"
#include "terminal/terminal_input.h"

namespace kestrel {

namespace {
// Output is collected and written in large pieces: a screen is one write.
constexpr std::size_t kFlushThreshold = 1 << 16;

// The bytes of a stream that is no terminal of bytes: through its buffer, or
// one read of one byte each (a terminal whose lines are not the terminal
// layer's, the Windows console's line input).
class StreamBytes : public terminal::ByteSource {
 public:
  StreamBytes(std::FILE* stream, bool oneByteEach) : stream_(stream), oneByteEach_(oneByteEach) {}
  // One read per byte takes nothing past the byte returned, so what follows a line stays for the
  // next key or line, while getc may fill the stream's buffer beyond it. EOF shows as kClosed, and
  // the byte stored then means nothing.
  Got read(int, unsigned char& byte) override {
    const int c = oneByteEach_ ? terminal::readByte(stream_) : std::getc(stream_);
    byte = static_cast<unsigned char>(c);
    return c == EOF ? Got::kClosed : Got::kByte;
  }

 private:
  std::FILE* stream_;
  bool oneByteEach_;
};
}  // namespace

// oneByteEach_ holds for kOneByteEach and for kByStream on a terminal, terminalLines_ only for the
// latter, so kOneByteEach reads single bytes without the line editor.
StdConsole::StdConsole(std::FILE* in, std::FILE* out, LineReads reads)
    : in_(in),
      out_(out),
      shown_(terminal::controlsOf(out)),
      oneByteEach_(reads == LineReads::kOneByteEach ||
                   (reads == LineReads::kByStream && terminal::readsFromTerminal(in))),
      terminalLines_(reads == LineReads::kByStream && oneByteEach_) {}

StdConsole::~StdConsole() {
  flush();
}

void StdConsole::writeText(std::string_view text) {
  shown_.append(output_, text);
  if (output_.size() >= kFlushThreshold) {
    flush();
  }
}

void StdConsole::flush() {
  if (!output_.empty()) {
    std::fwrite(output_.data(), 1, output_.size(), out_);
    // row_ keeps only what follows the last line end: with row_ "Name" and output "? " it becomes
    // "Name? ", while output "a\nb: " makes it "b: ".
    const std::size_t lineEnd = output_.rfind('\n');
    if (lineEnd == std::string::npos) {
      row_.append(output_);
    } else {
      row_.assign(output_, lineEnd + 1);
    }
    output_.clear();
  }
  std::fflush(out_);
}

std::function<void(std::string_view)> StdConsole::progressWriter() {
  if (terminal::controlsOf(out_) == terminal::Controls::kNone) {
    return {};
  }
  // Flushing first puts all pending output on the terminal ahead of the other thread's progress
  // line; the returned function writes to the stream directly, past output_ and row_.
  flush();
  std::FILE* out = out_;
  return [out](std::string_view text) { terminal::writeProgressRow(out, text); };
}

void StdConsole::clearScreen() {
  flush();
  terminal::clearScreen();
  row_.clear();
}

Key StdConsole::readKey() {
  flush();
  Key key = Key::withoutCharacter();
  // A missing keyboard and any other failure end the run with FatalError; only an I/O error, a
  // terminal that closed, becomes TerminalGone.
  const Status status = terminal::readKey(key);
  if (status.isNotFound()) {
    throw FatalError("no console keyboard to read a key from: start Kestrelbook in a terminal");
  }
  if (status.isIoError()) {
    throw TerminalGone("the console keyboard cannot be read any more: the terminal is closed");
  }
  if (!status.ok()) {
    throw FatalError("no console keyboard to read a key from (" + status.description() + ")");
  }
  return key;
}

void StdConsole::discardKeysTypedAhead() {
  terminal::discardKeysTypedAhead();
}

std::string StdConsole::readLine(const LinePrompt& prompt) {
  flush();
  std::string line;
  if (!terminalLines_ && oneByteEach_) {
    terminal::releaseKeyboard();  // a terminal's own line input reads the line
  }
  if (terminalLines_) {
    terminal::LineRequest request;
    request.prompt = row_;
    request.history = &histories_[static_cast<std::size_t>(prompt.kind)];
    request.offered = prompt.offered;
    const terminal::LineRead read = terminal::readTerminalLine(in_, request, line);
    if (read == terminal::LineRead::kGone) {
      throw TerminalGone("standard input cannot be read any more: the terminal is closed");
    }
    // kNotTerminal falls through to the stream reading below; any other result, kEnded included,
    // is the whole answer.
    if (read != terminal::LineRead::kNotTerminal) {
      row_.clear();
      inputEnded_ = read == terminal::LineRead::kEnded;
      return line;
    }
  }
  row_.clear();  // the console echoes the line and its end, if anything does
  return readStreamLine();
}

std::string StdConsole::readStreamLine() {
  StreamBytes bytes(in_, oneByteEach_);
  std::string line;
  for (;;) {
    // lineEnds_ outlives each call, so a CR that ended one line still makes a LF at the start of
    // the next read part of that line end, and it is dropped.
    const terminal::InputEvent event = lineEnds_.next(bytes);
    if (event.kind == terminal::InputEvent::Kind::kByte) {
      line.push_back(static_cast<char>(event.byte));
    } else if (event.kind == terminal::InputEvent::Kind::kLineEnd) {
      return line;
    } else {
      // Input ending after some bytes returns them as the last line with inputEnded_ false; only
      // the next call, finding nothing, returns "" and sets it, so "last" gives "last", then "".
      inputEnded_ = line.empty();
      return line;
    }
  }
}

}  // namespace kestrel
