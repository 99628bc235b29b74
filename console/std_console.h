// The console of a real run: buffered standard output, standard input read
// line by line, keys and screen clearing from the platform terminal.
// Standard input from a file or a pipe is read through its stdio buffer; from
// a terminal, one byte per read, since a buffer would swallow the keys and
// lines typed ahead behind the line asked for (a terminal switched back to
// line input hands over everything pending at once); a terminal with its
// echo on edits the line through the platform's line editor, and one read
// byte by byte has a paste's marks taken out. On a terminal, text is
// written with its control bytes made visible (platform/visible_text.h), so
// that no record or label can drive the terminal.
#pragma once

#include <cstdio>
#include <string>

#include "console/console.h"
#include "platform/visible_text.h"

namespace kestrel {

class StdConsole : public Console {
 public:
  /// How lines are read from the input stream.
  enum class LineReads {
    kByStream,     // one byte per read when the stream is a terminal, else buffered
    kBuffered,     // through the stream's buffer
    kOneByteEach,  // one read of one byte from the stream's file for each byte
  };

  /// Reads lines from in and writes to out; a real run passes stdin and stdout.
  StdConsole(std::FILE* in, std::FILE* out, LineReads reads = LineReads::kByStream);
  ~StdConsole() override;

  void writeText(std::string_view text) override;
  void clearScreen() override;
  Key readKey() override;
  void discardKeysTypedAhead() override;
  std::string readLine() override;
  bool inputEnded() const override { return inputEnded_; }
  void flush() override;

 private:
  // The next byte of input, or EOF.
  int nextByte();
  // After an Escape read from a terminal: takes a paste's start or end mark
  // out of the line, telling the key reader, so that no mark is stored and
  // the keys after it are known as pasted or typed; else answers the Escape
  // and holds the bytes read after it for the next reads.
  int afterEscape();

  std::FILE* in_;
  std::FILE* out_;
  terminal::VisibleText shown_;  // the output's control bytes made visible on a terminal
  bool oneByteEach_;
  std::string output_;
  bool editable_;              // lines may come through the terminal's line editor
  std::string row_;            // what was written on the cursor's row, the prompt of a line
  bool marksPastes_;           // the input is a terminal, which may mark pastes in a line
  std::string held_;           // bytes read ahead after an Escape that began no paste mark
  bool heldEnd_ = false;       // the end of input came while reading ahead
  bool dropLineFeed_ = false;  // the last line ended at a lone "\r" so far
  bool inputEnded_ = false;
};

}  // namespace kestrel
