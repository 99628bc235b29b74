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
/// One keystroke of the console keyboard.
struct Keystroke {
  static constexpr int kNoCharacter = -1;
  int character = kNoCharacter;  // its byte, or kNoCharacter (an arrow, a function key)
  bool pasted = false;           // it came inside a paste
};

/// Reads one keystroke from the console keyboard with echo, line input and signal
/// keys off, restoring the previous modes afterwards. A special key's whole
/// sequence is one keystroke without a character. Answers notFound when there is
/// no keyboard (no terminal, no console), failed when its modes cannot be had or
/// set, ioError when it cannot be read any more.
Status readKey(Keystroke& key);
/// Where a paste arrives as keystrokes (the Windows console), drops every key
/// typed and not read yet; elsewhere does nothing, since a terminal marks a
/// paste (POSIX, once a key or an edited line has been read, asks the
/// terminal to, until the program ends or stops).
void discardTypedKeys();
/// Tells the key reader that a read of a line (the line editor, or a line
/// read byte by byte) took a paste's start marker (true) or its end marker
/// (false), so that the keys after it are known as pasted or typed: one
/// paste state for keys and lines.
void notePaste(bool inside);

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
