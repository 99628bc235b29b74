#include "console/std_console.h"

#include <cstdio>

#include "base/fatal_error.h"
#include "platform/terminal.h"

namespace kestrel {

namespace {
// Output is collected and written in large pieces: a screen is one write.
constexpr std::size_t kFlushThreshold = 1 << 16;
}  // namespace

StdConsole::StdConsole(std::FILE* in, std::FILE* out, LineReads reads)
    : in_(in),
      out_(out),
      shown_(terminal::controlsOf(out)),
      oneByteEach_(reads == LineReads::kOneByteEach ||
                   (reads == LineReads::kByStream && terminal::readsFromTerminal(in))),
      editable_(reads == LineReads::kByStream && oneByteEach_) {}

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

void StdConsole::clearScreen() {
  flush();
  terminal::clearScreen();
  row_.clear();
}

Key StdConsole::readKey() {
  flush();
  terminal::Keystroke key;
  const Status status = terminal::readKey(key);
  if (status.isNotFound()) {
    throw FatalError("no console keyboard to read a key from: start Kestrelbook in a terminal");
  }
  if (status.isIoError()) {
    throw FatalError("the console keyboard cannot be read any more");
  }
  if (!status.ok()) {
    throw FatalError("no console keyboard to read a key from (" + status.description() + ")");
  }
  if (key.character == terminal::Keystroke::kNoCharacter) {
    return Key::withoutCharacter(key.pasted);
  }
  return Key(static_cast<unsigned char>(key.character), key.pasted);
}

void StdConsole::discardKeysTypedAhead() {
  terminal::discardTypedKeys();
}

int StdConsole::nextByte() {
  return oneByteEach_ ? terminal::readByte(in_) : std::getc(in_);
}

std::string StdConsole::readLine() {
  flush();
  std::string line;
  if (editable_) {
    const terminal::EditedLine read = terminal::readEditedLine(in_, row_, line);
    if (read != terminal::EditedLine::kNotEdited) {
      row_.clear();
      inputEnded_ = read == terminal::EditedLine::kEnded;
      return line;
    }
  }
  row_.clear();  // the terminal echoes the line and its end, if anything does
  int c = nextByte();
  // A lone "\r" ended the previous line without waiting for what follows;
  // a "\n" right behind it belongs to that line end.
  if (dropLineFeed_ && c == '\n') {
    c = nextByte();
  }
  dropLineFeed_ = false;
  if (c == EOF) {
    inputEnded_ = true;
    return line;
  }
  while (c != EOF && c != '\n') {
    if (c == '\r') {
      dropLineFeed_ = true;
      break;
    }
    line.push_back(static_cast<char>(c));
    c = nextByte();
  }
  return line;
}

}  // namespace kestrel
