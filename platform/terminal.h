// The platform side of the console: the keyboard, the screen and the standard
// streams. One implementation per system; CMake picks terminal_posix.cc or
// terminal_windows.cc.
#pragma once

#include <cstdio>

#include "base/status.h"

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
/// Reads one key from the console keyboard with echo, line input and signal keys
/// off, restoring the previous modes afterwards. Answers notFound when there is no
/// keyboard (no terminal, no console), failed when its modes cannot be had or set,
/// ioError when it cannot be read any more.
Status readKey(unsigned char& key);
/// Clears the console and its scroll-back; standard output must be flushed before.
void clearScreen();

}  // namespace kestrel::terminal
