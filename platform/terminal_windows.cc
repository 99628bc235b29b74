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
// Keys are read as the console's key events, so a key without a character
// (an arrow, Home, End, a function key) is one keystroke without one. A
// paste arrives as keystrokes, which no mark tells from typed ones. A
// console control event that ends the program while a key is read (the
// console window closed, the user logging off, Ctrl+C or Ctrl+Break sent by
// another process) puts the saved console input mode back first. One that
// comes during a save waits until the save is over (platform/ending_signals.h).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console_code_page.h"
#include "platform/ending_signals.h"
#include "platform/terminal.h"
#include "platform/terminal_device.h"

namespace kestrel::terminal {

namespace {

// Closes a handle however the function that opened it ends.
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

// The console input whose mode is changed while a key is read, and its mode
// before. Shared with the control handler, which runs on a thread of its own;
// whoever takes the handle out puts the mode back.
std::atomic<HANDLE> gChangedInput{nullptr};
DWORD gSavedMode = 0;
// Set by the handler when Ctrl+C or Ctrl+Break is ending the program.
HANDLE gEnding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
// Set while no save is under way; the saves are counted by the one thread that makes them.
HANDLE gNoSave = CreateEventW(nullptr, TRUE, TRUE, nullptr);
int gSavesUnderWay = 0;
std::atomic<bool> gEndingWaits{false};  // an event ending the program waits for a save

BOOL WINAPI restoreOnEnding(DWORD event) {
  // The handler runs on a thread of its own: a save under way goes on
  // meanwhile, and the program ends once it is over. The console closing
  // or the session ending gives a few seconds: the save stops writing. A
  // Ctrl+C that the program ignores would end nothing: its save goes on.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    gEndingWaits = true;
  }
  WaitForSingleObject(gNoSave, INFINITE);
  if (HANDLE input = gChangedInput.exchange(nullptr)) {
    SetConsoleMode(input, gSavedMode);
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    SetEvent(gEnding);
  }
  return FALSE;  // the next handler, in the end the system's, ends the process
}

void installControlHandler() {
  static bool installed = false;
  if (!installed) {
    installed = SetConsoleCtrlHandler(restoreOnEnding, TRUE) != 0;
  }
}

}  // namespace

void prepareStreams() {
  // Bytes pass unchanged: no "\n" becomes "\r\n" on the way out, and line
  // ends on the way in are split by the console's own reader.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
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
      if (WaitForSingleObject(gEnding, 2000) == WAIT_OBJECT_0) {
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
    installControlHandler();
    gLineBytes = readConsoleLine(handle);
    gLineTaken = 0;
    if (gLineBytes.empty()) {
      return EOF;
    }
  }
  return static_cast<unsigned char>(gLineBytes[gLineTaken++]);
}

namespace {

// Keys that only change the next key (Shift, Ctrl, Alt, the locks): not keystrokes.
bool isModifier(WORD virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// What is left of a key event that repeats a key held down.
INPUT_RECORD gRepeated{};
WORD gRepeatsLeft = 0;

// Reads the console's next keystroke as an event: a key pressed, or the
// character that Alt and the number pad made, released with Alt. Mouse, focus,
// size and menu events, and key releases, are no keystrokes.
bool readKeyEvent(HANDLE input, KEY_EVENT_RECORD& event, DWORD& readError) {
  for (;;) {
    if (gRepeatsLeft > 0) {
      --gRepeatsLeft;
      event = gRepeated.Event.KeyEvent;
      return true;
    }
    DWORD got = 0;
    if (!ReadConsoleInputW(input, &gRepeated, 1, &got)) {
      readError = GetLastError();
      return false;
    }
    if (got != 1 || gRepeated.EventType != KEY_EVENT) {
      continue;
    }
    const KEY_EVENT_RECORD& key = gRepeated.Event.KeyEvent;
    const bool altMade = !key.bKeyDown && key.wVirtualKeyCode == VK_MENU && key.uChar.UnicodeChar;
    if ((key.bKeyDown && !isModifier(key.wVirtualKeyCode)) || altMade) {
      gRepeatsLeft = key.bKeyDown && key.wRepeatCount > 1 ? key.wRepeatCount - 1 : 0;
      event = key;
      return true;
    }
  }
}

}  // namespace

Status readConsoleKey(Keystroke& key) {
  Handle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  DWORD saved = 0;
  if (!input.valid() || !GetConsoleMode(input.get(), &saved)) {
    return Status::notFound();
  }
  installControlHandler();
  gSavedMode = saved;
  gChangedInput.store(input.get());
  // No line input, no echo, no Ctrl+C processing: each key as it comes.
  if (!SetConsoleMode(input.get(), 0)) {
    gChangedInput.store(nullptr);
    return Status::failed("the console mode cannot be set");
  }
  // A key without a character (an arrow, a function key, Home, End) is one
  // keystroke, which no screen takes; a character outside the basic plane
  // comes as two events, one for each half of its surrogate pair.
  wchar_t typed[2] = {};
  DWORD length = 0;
  DWORD readError = 0;
  KEY_EVENT_RECORD event{};
  bool read = readKeyEvent(input.get(), event, readError);
  if (read) {
    typed[length++] = event.uChar.UnicodeChar;
    if (IS_HIGH_SURROGATE(typed[0])) {
      read = readKeyEvent(input.get(), event, readError);
      typed[length++] = event.uChar.UnicodeChar;
    }
  }
  if (gChangedInput.exchange(nullptr) != nullptr) {
    SetConsoleMode(input.get(), saved);
  }
  if (!read) {
    return Status::ioError("error " + std::to_string(readError));
  }
  key = Keystroke{};
  if (typed[0] == 0) {
    return Status();
  }
  // A key is one byte: a character that is several bytes in the code page
  // gives its first, which no screen takes.
  const std::string bytes = bytesInCodePage(std::wstring_view(typed, length), GetConsoleCP());
  if (!bytes.empty()) {
    key.character = static_cast<unsigned char>(bytes[0]);
  }
  return Status();
}

void discardTypedKeys() {
  Handle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (input.valid()) {
    FlushConsoleInputBuffer(input.get());
  }
  gRepeatsLeft = 0;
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

// The console is no terminal file: its keys come as key events, and its own
// line input edits the lines.
struct TerminalFile::Modes {};
TerminalFile::TerminalFile() {}
// The stream's descriptor is kept for its console's width alone: the
// console is never open as a terminal of bytes.
TerminalFile::TerminalFile(std::FILE* stream) : fd_(_fileno(stream)) {}
TerminalFile::~TerminalFile() {}
bool TerminalFile::cooked() const {
  return false;
}
TerminalKeys TerminalFile::keys() const {
  return {};
}
Status TerminalFile::hold(ReadModes) {
  return Status::notFound();
}
void TerminalFile::release() {}
TerminalFile::Got TerminalFile::read(int, char*, std::size_t, std::size_t& got, void (*)(void*),
                                     void*) {
  got = 0;
  return Got::kClosed;
}
void TerminalFile::write(std::string_view) const {}
std::size_t TerminalFile::columns() const {
  CONSOLE_SCREEN_BUFFER_INFO info;
  const HANDLE handle =
      fd_ >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd_)) : GetStdHandle(STD_OUTPUT_HANDLE);
  if (GetConsoleScreenBufferInfo(handle, &info) && info.srWindow.Right > info.srWindow.Left) {
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
  }
  return 80;
}
unsigned continues() {
  return 0;
}
unsigned resizes() {
  return 0;
}
void raiseSignal(SignalKey) {}
void notePasteOpen(bool) {}
bool userTextIsUtf8() {
  return GetConsoleCP() == CP_UTF8;
}
UserCharacter userCharacter(std::string_view) {
  return {UserCharacter::Kind::kWhole, 1, 1};
}

}  // namespace kestrel::terminal

namespace kestrel {

EndingSignalsHeld::EndingSignalsHeld() {
  terminal::installControlHandler();
  if (terminal::gSavesUnderWay++ == 0) {
    ResetEvent(terminal::gNoSave);
  }
}

bool EndingSignalsHeld::endingWaits() {
  return terminal::gEndingWaits;
}

EndingSignalsHeld::~EndingSignalsHeld() {
  if (--terminal::gSavesUnderWay == 0) {
    SetEvent(terminal::gNoSave);
  }
}

}  // namespace kestrel
