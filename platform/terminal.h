// The platform side of the console: the keyboard, the screen and the standard
// streams. One implementation per system; CMake picks terminal_posix.cc or
// terminal_windows.cc.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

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
/// What a line read through the line editor gave.
enum class EditedLine {
  kLine,       // a line, ended by Enter (or by the end of input after some bytes)
  kEnded,      // the end of input before any byte of a line
  kNotEdited,  // no line editor here: the caller reads the line as bytes
};
/// Reads one line from a POSIX terminal with its echo on, whose output is a
/// terminal too, through a line editor (Left/Right, Home/End, Backspace,
/// Delete, Ctrl+A/E/K/U/W, Up/Down through the lines of this run), and puts
/// exactly the bytes of the edited line into line. The prompt is the text
/// already written on the cursor's row, which the editor needs to know where
/// the line starts. kNotEdited, reading nothing, for a file, a pipe, a
/// terminal with its echo or line input off, and the Windows console, whose
/// own line input edits.
EditedLine readEditedLine(std::FILE* stream, std::string_view prompt, std::string& line);
/// Reads one key from the console keyboard with echo, line input and signal keys
/// off, restoring the previous modes afterwards. Answers notFound when there is no
/// keyboard (no terminal, no console), failed when its modes cannot be had or set,
/// ioError when it cannot be read any more.
Status readKey(unsigned char& key);
/// Clears the console and its scroll-back; standard output must be flushed before.
void clearScreen();

}  // namespace kestrel::terminal
