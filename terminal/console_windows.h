// What the Windows console's key reads, line reads and the end of the
// program share (console_windows.cc, terminal_windows.cc). Windows only.
//
// Keys are read one of two ways. Where the console takes VT sequences both
// ways (ENABLE_VIRTUAL_TERMINAL_INPUT and ENABLE_VIRTUAL_TERMINAL_PROCESSING
// accepted), it is a terminal of bytes for the terminal layer: the
// characters of its key events, in its input code page, go through the one
// decoder, and the console is asked to mark pastes (bracketed paste) from
// the first key read on. Elsewhere (the classic console) keys are its key
// events. Either way a key with more keystrokes already queued behind it
// is pasted (console_input.h), since a console may take the marks' switch
// and still mark nothing: Wine's does. Lines always keep the console's own
// line input, with its history.
//
// From the first read on, however the program ends (returning from main,
// exit, Ctrl+C, Ctrl+Break, the console closed, a logoff or shutdown), the
// console's unread input is thrown away first, so that nothing pasted or
// typed ahead reaches the command interpreter; then the paste marks are
// switched off and a key read's input mode is put back.
#pragma once

#include <windows.h>

#include <string>

#include "terminal/console_input.h"
#include "terminal/terminal_device.h"

namespace kestrel::terminal {

/// Closes a handle however the function that opened it ends.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) {
      CloseHandle(handle_);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

/// The console's own input (L"CONIN$") or screen (L"CONOUT$"), even when the
/// standard streams are redirected.
HANDLE openConsole(const wchar_t* name);

/// The console's input buffer through the system's calls.
class ConsoleBuffer : public ConsoleInput {
 public:
  explicit ConsoleBuffer(HANDLE input) : input_(input) {}
  bool wait(int waitMs) override;
  bool read(ConsoleEvent& event) override;
  std::size_t peek(ConsoleEvent* events, std::size_t size) override;
  /// The system's error code of the read that failed.
  DWORD error() const { return error_; }

 private:
  HANDLE input_;
  DWORD error_ = 0;
};

/// The characters that the console's keystrokes carry, as the bytes of a
/// code page: what a console in VT input mode sends, its special keys being
/// VT sequences of characters. Keystrokes without a character are none.
class ConsoleCharacters {
 public:
  explicit ConsoleCharacters(unsigned codePage) : codePage_(codePage) {}
  /// One keystroke's bytes (a held key's repeats with it) into bytes,
  /// waiting at most waitMs milliseconds (negative: as long as it takes)
  /// for it; a character outside the basic plane is one keystroke of two
  /// events.
  TerminalFile::Got read(ConsoleInput& input, int waitMs, std::string& bytes);

 private:
  unsigned codePage_;
  wchar_t held_ = 0;  // the first half of a surrogate pair
};

/// Makes every end of the program from now on throw away the console's
/// unread input, switch the paste marks off and put a key read's input mode
/// back; the first call installs the console control handler.
void prepareConsoleEnd();
/// A key read changes the input's mode, saved being the mode before: the
/// control handler puts it back should the program end meanwhile.
void noteInputModeChanged(HANDLE input, DWORD saved);
/// Puts the saved mode back, unless the control handler has already.
void putInputModeBack();
/// Set by the control handler once Ctrl+C or Ctrl+Break ends the program.
HANDLE ctrlCEnding();
/// Whether the last key read was in a burst (console_input.h): a paste
/// under way, whose rest an end waits for, to throw it away too.
void noteBurst(bool burst);

}  // namespace kestrel::terminal
