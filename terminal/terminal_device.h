// A terminal's file for the readers that decode its bytes themselves (the
// terminal layer): its modes, its reads with a wait, its writes, its width,
// and the signals that must put its modes back. A POSIX terminal is such a
// file. So is the Windows console's keyboard where the console takes VT
// sequences, for key reads alone: its lines keep the console's own line
// input, and a stream never opens as a TerminalFile there; the classic
// console has keys of its own (readConsoleKey in terminal/terminal.h).
//
// While a read holds its modes, every signal that ends the program by
// default puts the user's modes back first and ends it as the signal would
// have; a stop puts them back before the program stops, and a continue in
// the foreground sets the read's modes again. From the first read that held
// modes on, the terminal marks pastes (bracketed paste) until the program
// ends or stops. When the program ends, whatever a paste left unread is
// read and thrown away, so that no pasted byte reaches the shell.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

#include "base/status.h"

namespace kestrel::terminal {

/// The terminal's keys as the user has them set (0 where one is off).
struct TerminalKeys {
  unsigned char erase = 0;
  unsigned char kill = 0;
  unsigned char wordErase = 0;
  unsigned char endOfFile = 0;
  unsigned char interrupt = 0;  // Ctrl+C
  unsigned char quit = 0;       // Ctrl+backslash
  unsigned char suspend = 0;    // Ctrl+Z
};

/// The modes a read holds: both without line input, echo, signal keys and
/// the CR-to-LF translation, so that every byte comes as sent; a line read
/// also without the extended keys (Ctrl+V), which its editor takes itself.
enum class ReadModes { kKey, kLine };

/// The signals a typed signal key raises.
enum class SignalKey { kInterrupt, kQuit, kSuspend };

class TerminalFile {
 public:
  /// What a read got: bytes; nothing within the wait; the end of input (the
  /// end-of-file key of a terminal with line input); or the terminal gone:
  /// it hung up, or cannot be read any more.
  enum class Got { kBytes, kNothingYet, kClosed, kGone };

  /// Opens the controlling terminal, the keyboard of key reads.
  TerminalFile();
  /// Uses the stream's file when it is a terminal (not closed at the end).
  explicit TerminalFile(std::FILE* stream);
  ~TerminalFile();
  TerminalFile(const TerminalFile&) = delete;
  TerminalFile& operator=(const TerminalFile&) = delete;

  /// True when there is a terminal, and its modes could be read.
  bool isOpen() const { return fd_ >= 0 && hasModes_; }
  /// True when the stream is a terminal that has hung up: it is no longer
  /// open, and nothing will come from it any more.
  bool gone() const { return gone_; }
  /// True when the user's modes have line input and echo on, as a shell
  /// leaves them: such a terminal wants its lines edited.
  bool cooked() const;
  TerminalKeys keys() const;
  /// True when both are open on one terminal device, as the controlling
  /// terminal and a standard input typed on it are.
  bool sameTerminal(const TerminalFile& other) const;
  /// Sets the read's modes until release() or the end of this object; a
  /// terminal that holds one read's modes changes to the other's without
  /// the user's in between. Failed when they cannot be set, ioError when
  /// the terminal hung up.
  Status hold(ReadModes modes);
  void release();
  /// Reads what the terminal has, at most size bytes, into bytes, waiting
  /// at most waitMs milliseconds (negative: as long as it takes) for the
  /// first; got tells how many. A signal that interrupts the wait calls
  /// onInterrupt, if given, and the wait goes on.
  Got read(int waitMs, char* bytes, std::size_t size, std::size_t& got,
           void (*onInterrupt)(void*) = nullptr, void* context = nullptr);
  /// True when more keystrokes already wait behind the key just decoded: a
  /// burst, which the Windows console gives for a paste it may not mark.
  /// False on a POSIX terminal, whose pastes are marked and whose keys
  /// typed ahead are typed.
  bool moreKeysWaiting();
  /// Writes the bytes to the terminal; a write that fails is dropped.
  void write(std::string_view bytes) const;
  /// The terminal's width in columns (80 when it says none).
  std::size_t columns() const;
  /// The terminal's height in rows; 0 when it says none.
  std::size_t rows() const;

 private:
  struct Modes;  // the user's modes, as the system keeps them

  int fd_ = -1;
  bool owned_ = false;
  bool hasModes_ = false;
  bool gone_ = false;
  bool held_ = false;
  std::unique_ptr<Modes> saved_;
};

/// How many times the program has been continued after a stop so far.
unsigned continues();
/// How many times the terminal's window has changed size so far, once a
/// read has held its modes.
unsigned resizes();
/// Raises the signal of a signal key typed at a read, as the terminal would
/// have: the modes go back, and the program ends or stops by it.
void raiseSignal(SignalKey key);
/// The terminal layer tells whether a paste is under way, so that an end of
/// the program reads the rest of it first.
void notePasteOpen(bool open);
/// True when a terminal line is best taken as UTF-8: the user's locale is a
/// UTF-8 one, or plain ASCII (the C and POSIX locales, as ssh sessions and
/// containers often have), whose terminal is most likely a UTF-8 one.
bool userTextIsUtf8();

/// The character of the user's locale at the start of a text.
struct UserCharacter {
  enum class Kind { kWhole, kUnfinished, kNone };
  Kind kind = Kind::kNone;  // kUnfinished: the text ends inside it; kNone: no character
  std::size_t length = 1;   // its bytes (kWhole), else 1
  int columns = 1;          // the columns a terminal gives it; -1 when it has none of its own
};
/// Where userTextIsUtf8(), a character is a well-formed UTF-8 sequence, its
/// width the one the system's UTF-8 tables give; elsewhere one byte.
UserCharacter userCharacter(std::string_view text);

}  // namespace kestrel::terminal
