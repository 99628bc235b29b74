// The terminal on Windows. Keys are read from the console input itself
// (CONIN$), so they keep coming when standard input is redirected; the
// screen is cleared by the command interpreter's "cls". Lines typed on the
// console are read as UTF-16 in its line mode, one line per read, and turned
// into the bytes of the console's input code page: the byte reads of the C
// run-time lose characters of multi-byte code pages (UTF-8 above all), and a
// read of one line leaves the keys typed after it in the console.
//
// Ctrl+C: a line read cut short by it waits for the control handler, which
// ends the program as the system's default handler does; while a key is read
// it is a key (byte 3), as the console gives it with processed input off.
// Where the console takes VT sequences, keys are read through the terminal
// layer's decoder (console_windows.h); on the classic console they are its
// key events, so a key without a character (an arrow, Home, End, a function
// key) is one keystroke without one, and a key with more keystrokes queued
// behind it is pasted.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal/console_code_page.h"
#include "terminal/console_input.h"
#include "terminal/console_windows.h"
#include "terminal/terminal.h"
#include "terminal/terminal_device.h"

namespace kestrel::terminal {

void prepareStreams() {
  // Bytes pass unchanged: no "\n" becomes "\r\n" on the way out, and line
  // ends on the way in are split by the console's own reader.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  // From the start, every end of the program throws the console's unread
  // input away, so that nothing typed or pasted for it reaches the shell.
  prepareConsoleEnd();
}

// A Windows pipe's buffer is set by whoever makes it.
void enlargeOutputPipe() {}

bool readsFromTerminal(std::FILE* stream) {
  // Only the console itself: _isatty is true for every character device, NUL too.
  const int fd = _fileno(stream);
  DWORD mode = 0;
  return fd >= 0 && GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

std::string bytesInCodePage(std::wstring_view text, unsigned codePage) {
  if (text.empty()) {
    return {};
  }
  // UTF-8 and a few others take no flags; the rest must not guess look-alikes.
  DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int length = static_cast<int>(text.size());
  int size =
      WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    size = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), length, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

namespace {

// What the last console line read gave and the next byte reads hand out.
std::string gLineBytes;
std::size_t gLineTaken = 0;
bool gAtLineStart = true;
wchar_t gHeldSurrogate = 0;  // the first half of a pair that a read split

// Reads the next piece of a typed line, with its line end if it has one, in
// the console's input code page; "" at the end of input.
std::string readConsoleLine(HANDLE console) {
  for (;;) {
    wchar_t text[4096];
    DWORD offset = gHeldSurrogate != 0 ? 1 : 0;
    text[0] = gHeldSurrogate;
    DWORD got = 0;
    const BOOL read = ReadConsoleW(console, text + offset, 4096 - offset, &got, nullptr);
    if (!read && GetLastError() != ERROR_OPERATION_ABORTED) {
      return {};
    }
    if (!read || got == 0) {
      // Cut short by Ctrl+C: the control handler is ending the program, unless
      // Ctrl+C is switched off for it; then the line is read again.
      if (WaitForSingleObject(ctrlCEnding(), 2000) == WAIT_OBJECT_0) {
        Sleep(INFINITE);
      }
      continue;
    }
    got += offset;
    gHeldSurrogate = 0;
    if (IS_HIGH_SURROGATE(text[got - 1])) {
      gHeldSurrogate = text[--got];
      if (got == 0) {
        continue;
      }
    }
    // Ctrl+Z at the start of a line ends the input, as for the console's byte reads.
    if (gAtLineStart && text[0] == 0x1A) {
      return {};
    }
    gAtLineStart = text[got - 1] == L'\n';
    std::string bytes = bytesInCodePage(std::wstring_view(text, got), GetConsoleCP());
    if (!bytes.empty()) {
      return bytes;
    }
  }
}

}  // namespace

int readByte(std::FILE* stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) {
    unsigned char byte = 0;
    return _read(_fileno(stream), &byte, 1) == 1 ? byte : EOF;
  }
  if (gLineTaken == gLineBytes.size()) {
    prepareConsoleEnd();
    gLineBytes = readConsoleLine(handle);
    gLineTaken = 0;
    if (gLineBytes.empty()) {
      return EOF;
    }
  }
  return static_cast<unsigned char>(gLineBytes[gLineTaken++]);
}

namespace {

// What is left of a key event that repeats a key held down.
ConsoleEvent gRepeated;
WORD gRepeatsLeft = 0;

// Reads the console's next keystroke as an event (console_input.h).
bool readKeyEvent(ConsoleBuffer& input, ConsoleEvent& event) {
  for (;;) {
    if (gRepeatsLeft > 0) {
      --gRepeatsLeft;
      event = gRepeated;
      return true;
    }
    if (!input.read(gRepeated)) {
      return false;
    }
    if (isKeystroke(gRepeated)) {
      gRepeatsLeft = gRepeated.down && gRepeated.repeats > 1 ? gRepeated.repeats - 1 : 0;
      event = gRepeated;
      return true;
    }
  }
}

}  // namespace

Status readConsoleKey(Key& key) {
  Handle input(openConsole(L"CONIN$"));
  DWORD saved = 0;
  if (!input.valid() || !GetConsoleMode(input.get(), &saved)) {
    return Status::notFound();
  }
  prepareConsoleEnd();
  noteInputModeChanged(input.get(), saved);
  // No line input, no echo, no Ctrl+C processing: each key as it comes.
  if (!SetConsoleMode(input.get(), 0)) {
    putInputModeBack();
    return Status::failed("the console mode cannot be set");
  }
  // A key without a character (an arrow, a function key, Home, End) is one
  // keystroke, which no screen takes; a character outside the basic plane
  // comes as two events, one for each half of its surrogate pair.
  ConsoleBuffer buffer(input.get());
  wchar_t typed[2] = {};
  DWORD length = 0;
  ConsoleEvent event;
  bool read = readKeyEvent(buffer, event);
  if (read) {
    typed[length++] = static_cast<wchar_t>(event.character);
    if (IS_HIGH_SURROGATE(typed[0])) {
      read = readKeyEvent(buffer, event);
      typed[length++] = static_cast<wchar_t>(event.character);
    }
  }
  putInputModeBack();
  if (!read) {
    return Status::ioError("error " + std::to_string(buffer.error()));
  }
  // A held key's repeats are one person's key; other keystrokes queued
  // behind this one make it part of a paste.
  const bool pasted = keystrokesWaiting(buffer);
  noteBurst(pasted);
  key = Key::withoutCharacter(pasted);
  if (typed[0] == 0) {
    return Status();
  }
  // A key is one byte: a character that is several bytes in the code page
  // gives its first, which no screen takes.
  const std::string bytes = bytesInCodePage(std::wstring_view(typed, length), GetConsoleCP());
  if (!bytes.empty()) {
    key = Key(static_cast<unsigned char>(bytes[0]), pasted);
  }
  return Status();
}

bool discardTypedKeys() {
  Handle input(openConsole(L"CONIN$"));
  if (input.valid()) {
    FlushConsoleInputBuffer(input.get());
  }
  gRepeatsLeft = 0;
  noteBurst(false);
  return true;
}

Controls controlsOf(std::FILE* stream) {
  if (!readsFromTerminal(stream)) {
    return Controls::kNone;
  }
  const UINT codePage = GetConsoleOutputCP();
  if (codePage == CP_UTF8) {
    return Controls::kC0AndUtf8C1;
  }
  // The ISO 8859 code pages, 28591 to 28605, have controls at 80 to 9F.
  return codePage >= 28591 && codePage <= 28605 ? Controls::kC0AndC1 : Controls::kC0;
}

void clearScreen() {
  const char* interpreter = std::getenv("COMSPEC");
  std::string command = "\"";
  command += interpreter != nullptr ? interpreter : "cmd.exe";
  command += "\" /c cls";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

unsigned continues() {
  return 0;
}
unsigned resizes() {
  return 0;
}
void raiseSignal(SignalKey) {}
bool userTextIsUtf8() {
  return GetConsoleCP() == CP_UTF8;
}
UserCharacter userCharacter(std::string_view) {
  return {UserCharacter::Kind::kWhole, 1, 1};
}

}  // namespace kestrel::terminal
