#include "console/std_console.h"

#include <cstdio>
#include <string_view>

#include "base/fatal_error.h"
#include "platform/terminal.h"

namespace kestrel {

namespace {
// Output is collected and written in large pieces: a screen is one write.
constexpr std::size_t kFlushThreshold = 1 << 16;
constexpr int kEscape = 0x1B;
// What follows the Escape of a paste's start and end marks (bracketed paste).
constexpr std::string_view kPasteStart = "[200~", kPasteEnd = "[201~";
}  // namespace

StdConsole::StdConsole(std::FILE* in, std::FILE* out, LineReads reads)
    : in_(in),
      out_(out),
      shown_(terminal::controlsOf(out)),
      oneByteEach_(reads == LineReads::kOneByteEach ||
                   (reads == LineReads::kByStream && terminal::readsFromTerminal(in))),
      editable_(reads == LineReads::kByStream && oneByteEach_),
      marksPastes_(oneByteEach_ && terminal::readsFromTerminal(in)) {}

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
  if (!held_.empty()) {
    const auto byte = static_cast<unsigned char>(held_.front());
    held_.erase(0, 1);
    return byte;
  }
  if (heldEnd_) {
    heldEnd_ = false;
    return EOF;
  }
  const int c = oneByteEach_ ? terminal::readByte(in_) : std::getc(in_);
  return c == kEscape && marksPastes_ ? afterEscape() : c;
}

int StdConsole::afterEscape() {
  std::string seen;
  while (seen.size() < kPasteStart.size()) {
    const int c = terminal::readByte(in_);
    if (c == EOF) {
      heldEnd_ = true;
      break;
    }
    seen.push_back(static_cast<char>(c));
    if (!kPasteStart.starts_with(seen) && !kPasteEnd.starts_with(seen)) {
      break;
    }
  }
  if (seen == kPasteStart || seen == kPasteEnd) {
    terminal::notePaste(seen == kPasteStart);
    return nextByte();
  }
  held_ = seen;  // text of the line after all, read next
  return kEscape;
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
