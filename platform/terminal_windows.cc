// The terminal on Windows. Keys are read from the console input itself
// (CONIN$), so they keep coming when standard input is redirected; the
// screen is cleared by the command interpreter's "cls". A console control
// event that ends the program while a key is read (the console window closed,
// the user logging off, Ctrl+Break from another process) puts the saved
// console input mode back first.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/fatal_error.h"
#include "platform/terminal.h"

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

BOOL WINAPI restoreOnEnding(DWORD) {
  if (HANDLE input = gChangedInput.exchange(nullptr)) {
    SetConsoleMode(input, gSavedMode);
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

bool readsFromTerminal(std::FILE* stream) {
  // Only the console itself: _isatty is true for every character device, NUL too.
  const int fd = _fileno(stream);
  DWORD mode = 0;
  return fd >= 0 && GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

int readByte(std::FILE* stream) {
  unsigned char byte = 0;
  return _read(_fileno(stream), &byte, 1) == 1 ? byte : EOF;
}

unsigned char readKey() {
  Handle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  DWORD saved = 0;
  if (!input.valid() || !GetConsoleMode(input.get(), &saved)) {
    throw FatalError("no console keyboard to read a key from");
  }
  installControlHandler();
  gSavedMode = saved;
  gChangedInput.store(input.get());
  // No line input, no echo, no Ctrl+C processing: each key as it comes.
  if (!SetConsoleMode(input.get(), 0)) {
    gChangedInput.store(nullptr);
    throw FatalError("no console keyboard to read a key from (the console mode cannot be set)");
  }
  char key = 0;
  DWORD got = 0;
  const BOOL read = ReadConsoleA(input.get(), &key, 1, &got, nullptr);
  if (gChangedInput.exchange(nullptr) != nullptr) {
    SetConsoleMode(input.get(), saved);
  }
  if (!read || got != 1) {
    throw FatalError("the console keyboard cannot be read any more");
  }
  return static_cast<unsigned char>(key);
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

}  // namespace kestrel::terminal
