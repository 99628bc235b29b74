// The console of a real run: buffered standard output, standard input read
// line by line, keys and screen clearing from the terminal.
// Standard input from a file or a pipe is read through its stdio buffer; from
// a terminal, through the terminal layer (terminal/terminal_input.h), which
// edits the line on a user's terminal and reads no byte past the line's end,
// so that the keys and lines typed ahead stay for the next read. On a
// terminal, text is written with its control bytes made visible
// (terminal/visible_text.h), so that no record or label can drive the
// terminal.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "terminal/input_decoder.h"
#include "terminal/visible_text.h"

namespace kestrel {

class StdConsole : public Console {
 public:
  /// How lines are read from the input stream.
  enum class LineReads {
    kByStream,     // through the terminal layer when the stream is a terminal, else buffered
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
  std::string readLine(const LinePrompt& prompt) override;
  bool inputEnded() const override { return inputEnded_; }
  void flush() override;
  std::function<void(std::string_view)> progressWriter() override;

 private:
  // A line of a file, a pipe or the Windows console's line input.
  std::string readStreamLine();

  std::FILE* in_;
  std::FILE* out_;
  terminal::VisibleText shown_;  // the output's control bytes made visible on a terminal
  bool oneByteEach_;
  bool terminalLines_;  // lines may come through the terminal layer
  std::string output_;
  std::string row_;  // what was written on the cursor's row, the prompt of a line
  terminal::InputDecoder lineEnds_{false};  // the stream's line ends: CR, LF and CR LF
  std::array<std::vector<std::string>, LinePrompt::kKinds> histories_;
  bool inputEnded_ = false;
};

}  // namespace kestrel
