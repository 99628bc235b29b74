// The program's reads from its terminal: keys, edited lines and lines read
// byte by byte. On a POSIX terminal all of them take the terminal's bytes
// through the one decoder (input_decoder.h), which keeps the bytes read
// ahead, the paste state and the pairing of CR LF for all of them alike: a
// paste may begin at a line and run on into the keys, or the reverse. The
// Windows console's lines are its own line input's; its keys are the
// console's key events (terminal/terminal.h) or, where it takes VT
// sequences, its characters through the same decoder, one keystroke a read,
// so that what follows a key stays in the console for a line read.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "terminal/input_decoder.h"
#include "terminal/key.h"
#include "terminal/terminal.h"

namespace kestrel::terminal {

/// Reads one keystroke from the keyboard, the controlling terminal even when
/// standard input is redirected, with echo, line input and signal keys off;
/// those modes are set at the first read, of a key or of a line typed there,
/// and stay set until the program ends or stops (and again once it
/// continues), so that keys typed ahead are neither echoed nor signals. A special key is one
/// keystroke without a character; a key inside a paste, or in the burst
/// right behind it, is pasted, and so on the Windows console is a key with more
/// keystrokes already waiting behind it. Answers notFound when there is no
/// keyboard, failed when its modes cannot be set, ioError when it cannot be
/// read any more (the terminal is gone: it hung up).
Status readKey(Key& key);

/// Where a paste may arrive as keystrokes (the Windows console), drops the
/// keys typed and not read yet, and with them whatever the decoder holds of
/// them and of a paste; elsewhere does nothing, since a terminal marks a
/// paste and its keys stay pasted.
void discardKeysTypedAhead();

/// Puts the user's modes back on the keyboard of the key reads, for a line
/// read by the terminal's own line input (the Windows console's, or a
/// terminal read byte by byte); the next key read sets its modes again.
void releaseKeyboard();

/// The key a menu reads for the decoder's event; none for an event that is
/// no key (a paste's marks, the end of input).
std::optional<Key> keyOfEvent(const InputEvent& event);

/// What a line read from a terminal gave.
enum class LineRead {
  kLine,         // a line, ended by a line end (or by the end of input after some bytes)
  kEnded,        // the end of input before any byte of a line
  kGone,         // the terminal hung up: the line's bytes so far are no line
  kNotTerminal,  // the stream is no terminal of bytes: the caller reads it
};

/// What a line read is for.
struct LineRequest {
  std::string_view prompt;  // what was written on the cursor's row before the read
  std::vector<std::string>* history = nullptr;  // the earlier lines of the prompt's kind
  std::string_view offered;                     // the line's current value, which Up offers first
};

/// Reads a line from the stream when it is a terminal that sends bytes. One
/// whose echo and line input are on (a user's, as the shell leaves it) is
/// edited by the line editor, whatever standard output is; one with its
/// echo off is read byte by byte as it sends the line, paste marks taken
/// out and special keys dropped. kGone once the terminal has hung up, before
/// the read or during it, whatever was typed; kNotTerminal, reading nothing,
/// for a file, a pipe and the Windows console; the console's own line input
/// then takes what the key reads' decoder has not read, the rest of a paste
/// too, so the decoder is no longer inside one.
LineRead readTerminalLine(std::FILE* stream, const LineRequest& request, std::string& line);

}  // namespace kestrel::terminal
