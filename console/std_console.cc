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
                   (reads == LineReads::kByStream && terminal::readsFromTerminal(in))) {}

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
    output_.clear();
  }
  std::fflush(out_);
}

void StdConsole::clearScreen() {
  flush();
  terminal::clearScreen();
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
