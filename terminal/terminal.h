// The system side of the console: the keyboard, the screen and the standard
// streams. One implementation per system; CMake picks terminal_posix.cc or
// terminal_windows.cc.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/status.h"
#include "terminal/key.h"

namespace kestrel::terminal {

/// Puts standard input and output into byte mode, so that no line end is converted.
void prepareStreams();
/// When standard output is a pipe, asks the system for a buffer of a
/// megabyte for it, so that a writer of large pieces and its reader wait on
/// each other less often; changes nothing where the system has no such thing.
void enlargeOutputPipe();
/// True when the stream reads from a terminal (the console on Windows) rather than
/// from a file or a pipe. Lines typed there are read one byte at a time, so that a
/// line read leaves whatever was typed after its end to the next key or line read.
bool readsFromTerminal(std::FILE* stream);
/// Reads one byte of the stream's file, past the stream's buffer, which must be
/// unused; EOF at the end of input or on a read error. A file, a pipe or a POSIX
/// terminal is read with a single read of one byte. The Windows console is read
/// one typed line at a time, in its input code page, and the line's bytes are
/// handed out one per call; what is typed after that line stays in the console.
int readByte(std::FILE* stream);
/// Reads one keystroke from the classic Windows console's own keyboard with
/// echo, line input and Ctrl+C processing off, restoring the previous mode
/// afterwards; a key without a character (an arrow, a function key) is one
/// keystroke without one, and a key with more keystrokes already queued
/// behind it is pasted. Answers notFound where there is no such console
/// (a terminal's keys are its bytes, which the terminal layer decodes),
/// failed when its mode cannot be had or set, ioError when it cannot be
/// read any more.
Status readConsoleKey(Key& key);
/// Where a paste may arrive as keystrokes (the Windows console), drops
/// every key typed and not read yet and answers true; elsewhere does
/// nothing and answers false, since a terminal marks a paste.
bool discardTypedKeys();

/// Which bytes a terminal would take as controls in text written to a stream.
enum class Controls {
  kNone,         // not a terminal: every byte passes
  kC0,           // the bytes 0 to 31 and 127
  kC0AndUtf8C1,  // those and the C1 controls in UTF-8, C2 80 to C2 9F
  kC0AndC1,      // those and the bytes 80 to 9F (the ISO 8859 code sets)
};
/// The controls of the stream's terminal, by the code set of the user's locale
/// (POSIX) or the console's output code page (Windows); kNone for a file or a pipe.
Controls controlsOf(std::FILE* stream);
/// Clears the console and its scroll-back; standard output must be flushed before.
void clearScreen();

}  // namespace kestrel::terminal
