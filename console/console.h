// The console primitives through which every screen writes and reads.
// Output goes to standard output, typed lines come from standard input and
// single keys from the console keyboard itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "terminal/key.h"

namespace kestrel {

/// What a line is read for. Each kind keeps its own earlier lines, which
/// the line editor's Up and Down offer, so that a record number never
/// offers a field; a field being changed offers its value first.
struct LinePrompt {
  enum class Kind { kRecordNumber, kKeyword, kField, kCharacter };
  static constexpr int kKinds = 4;
  Kind kind = Kind::kField;
  std::string_view offered = {};  // the value the line replaces, offered first by Up
};

class Console {
 public:
  virtual ~Console() = default;

  /// Writes the bytes unchanged, without a line end.
  virtual void writeText(std::string_view text) = 0;
  /// Clears the console; what was written before disappears.
  virtual void clearScreen() = 0;
  /// Waits for one keystroke, without echo or line editing, and returns it.
  virtual Key readKey() = 0;
  /// Where a paste arrives as keystrokes, drops the keys typed and not read
  /// yet, so that none typed before a question can answer it; elsewhere a
  /// paste is known by its keys' pasted() and this does nothing.
  virtual void discardKeysTypedAhead() = 0;
  /// Reads the next line of standard input without its line end; "" at end of input.
  /// A terminal that hangs up before a key or a line ends throws TerminalGone
  /// (base/fatal_error.h): what was typed so far is no key and no line.
  virtual std::string readLine(const LinePrompt& prompt) = 0;
  /// True once a readLine found standard input ended before any byte of a line.
  virtual bool inputEnded() const = 0;
  /// Makes everything written so far appear.
  virtual void flush() = 0;
  /// Where a line telling how far a long piece of work is goes (another
  /// thread writes it while the screens wait for the work): straight to the
  /// terminal, everything written before it flushed; empty where the output
  /// is no terminal, which gets no such line.
  virtual std::function<void(std::string_view)> progressWriter() { return {}; }

  /// Writes the text and one "\n".
  void writeLine(std::string_view text);
  /// Writes a number in decimal.
  void writeNumber(std::uint64_t number);
  /// Writes " a/b", the position form of the record display.
  void writePosition(std::uint32_t a, std::uint32_t b);
};

}  // namespace kestrel
