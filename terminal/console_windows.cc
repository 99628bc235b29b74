// The Windows console as a terminal of bytes where it takes VT sequences,
// its input buffer, and the end of the program (console_windows.h).
#include "terminal/console_windows.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/ending_signals_windows.h"
#include "terminal/console_code_page.h"
#include "terminal/paste_marks.h"

namespace kestrel::terminal {

HANDLE openConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

namespace {

ConsoleEvent eventOf(const INPUT_RECORD& record) {
  ConsoleEvent event;
  if (record.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    event.key = true;
    event.down = key.bKeyDown != 0;
    event.virtualKey = key.wVirtualKeyCode;
    event.repeats = key.wRepeatCount;
    event.character = static_cast<char16_t>(key.uChar.UnicodeChar);
  }
  return event;
}

}  // namespace

bool ConsoleBuffer::wait(int waitMs) {
  // A wait as long as it takes is the read's own: Wine's console reads its
  // terminal when a read asks, and may signal no wait on the handle before.
  if (waitMs < 0) {
    return true;
  }
  // A handle that cannot be waited on is left to read() to tell.
  if (WaitForSingleObject(input_, static_cast<DWORD>(waitMs)) != WAIT_TIMEOUT) {
    return true;
  }
  DWORD waiting = 0;
  return GetNumberOfConsoleInputEvents(input_, &waiting) && waiting > 0;
}

bool ConsoleBuffer::read(ConsoleEvent& event) {
  INPUT_RECORD record{};
  DWORD got = 0;
  if (!ReadConsoleInputW(input_, &record, 1, &got)) {
    error_ = GetLastError();
    return false;
  }
  // Wine's console ends a read with no event when Ctrl+C comes as a key.
  event = got == 1 ? eventOf(record) : ConsoleEvent{};
  return true;
}

std::size_t ConsoleBuffer::peek(ConsoleEvent* events, std::size_t size) {
  INPUT_RECORD records[64];
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(size < 64 ? size : 64);
  if (wanted == 0 || !PeekConsoleInputW(input_, records, wanted, &got)) {
    return 0;
  }
  for (DWORD i = 0; i < got; ++i) {
    events[i] = eventOf(records[i]);
  }
  return got;
}

TerminalFile::Got ConsoleCharacters::read(ConsoleInput& input, int waitMs, std::string& bytes) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    int left = waitMs;
    if (waitMs >= 0) {
      const ULONGLONG spent = GetTickCount64() - start;
      left = spent >= static_cast<ULONGLONG>(waitMs) ? 0 : waitMs - static_cast<int>(spent);
    }
    if (!input.wait(left)) {
      return TerminalFile::Got::kNothingYet;
    }
    ConsoleEvent event;
    if (!input.read(event)) {
      return TerminalFile::Got::kClosed;
    }
    // Releases, modifiers, mouse and focus events are no characters; nor is
    // a key the console gives no character (Wine's arrows, in VT mode too).
    if (!isKeystroke(event) || event.character == 0) {
      continue;
    }
    if (IS_HIGH_SURROGATE(event.character)) {
      held_ = static_cast<wchar_t>(event.character);
      continue;
    }
    std::wstring text;
    if (held_ != 0) {
      text.push_back(held_);
      held_ = 0;
    }
    text.push_back(static_cast<wchar_t>(event.character));
    const std::string one = bytesInCodePage(text, codePage_);
    bytes.clear();
    for (int i = 0; i < (event.down && event.repeats > 1 ? event.repeats : 1); ++i) {
      bytes += one;
    }
    if (!bytes.empty()) {
      return TerminalFile::Got::kBytes;
    }
  }
}

namespace {

// The console input whose mode a key read changed, and its mode before.
// Shared with the control handler, which runs on a thread of its own;
// whoever takes the handle out puts the mode back.
std::atomic<HANDLE> gChangedInput{nullptr};
DWORD gSavedMode = 0;
HANDLE gCtrlCEnding = CreateEventW(nullptr, TRUE, FALSE, nullptr);

std::atomic<bool> gPasteMarks{false};  // the console was asked to mark pastes
std::atomic<bool> gPasteOpen{false};   // the decoder is inside a paste
std::atomic<bool> gBurst{false};       // the last key read came in a burst
std::atomic<bool> gEnded{false};
// One mode sequence at a time: the output's mode is changed while it is written.
std::mutex gWriting;

// Writes a mode sequence to the console's screen, whose output mode takes
// VT sequences for the time of the write; false when it does not.
bool writeModeSequence(std::string_view sequence) {
  const std::lock_guard<std::mutex> one(gWriting);
  Handle output(openConsole(L"CONOUT$"));
  DWORD mode = 0;
  if (!output.valid() || !GetConsoleMode(output.get(), &mode) ||
      !SetConsoleMode(output.get(), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return false;
  }
  DWORD written = 0;
  const BOOL wrote = WriteConsoleA(output.get(), sequence.data(),
                                   static_cast<DWORD>(sequence.size()), &written, nullptr);
  SetConsoleMode(output.get(), mode);
  return wrote != 0;
}

// Throws away what waits in the console's input. When a paste was under
// way its rest may still be on its way (a terminal sends a long one in
// pieces): what comes within a pause of the last piece goes too.
void throwAwayUnreadInput() {
  Handle input(openConsole(L"CONIN$"));
  if (!input.valid()) {
    return;
  }
  FlushConsoleInputBuffer(input.get());
  if (!gPasteOpen && !gBurst) {
    return;  // an end with no paste under way waits for nothing
  }
  for (int piece = 0; piece < 50 && WaitForSingleObject(input.get(), 200) == WAIT_OBJECT_0;
       ++piece) {
    FlushConsoleInputBuffer(input.get());
  }
}

// Once, at the first end: the unread input, the paste marks, the input mode.
void endConsoleUse() {
  if (gEnded.exchange(true)) {
    return;
  }
  throwAwayUnreadInput();
  if (gPasteMarks.exchange(false)) {
    writeModeSequence(kPasteMarksOff);
  }
  putInputModeBack();
}

void endAtExit() {
  endConsoleUse();
}

BOOL WINAPI onControlEvent(DWORD event) {
  // The handler runs on a thread of its own: a save under way goes on
  // meanwhile, and the program ends once it is over. The console closing
  // or the session ending gives a few seconds: the save stops writing. A
  // Ctrl+C that the program ignores would end nothing: its save goes on.
  waitForSaves(event);
  endConsoleUse();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    SetEvent(gCtrlCEnding);
  }
  return FALSE;  // the next handler, in the end the system's, ends the process
}

// Whether the console takes VT sequences both ways, tried once: the key
// read's input mode and the output's VT processing, each set and put back.
bool consoleTakesVt() {
  static const bool takes = [] {
    Handle input(openConsole(L"CONIN$"));
    Handle output(openConsole(L"CONOUT$"));
    DWORD inputMode = 0, outputMode = 0;
    if (!input.valid() || !output.valid() || !GetConsoleMode(input.get(), &inputMode) ||
        !GetConsoleMode(output.get(), &outputMode)) {
      return false;
    }
    const bool vtInput = SetConsoleMode(input.get(), ENABLE_VIRTUAL_TERMINAL_INPUT) != 0;
    SetConsoleMode(input.get(), inputMode);
    const bool vtOutput =
        SetConsoleMode(output.get(), outputMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    SetConsoleMode(output.get(), outputMode);
    return vtInput && vtOutput;
  }();
  return takes;
}

}  // namespace

void prepareConsoleEnd() {
  static bool prepared = false;
  if (!prepared) {
    prepared = true;
    SetConsoleCtrlHandler(onControlEvent, TRUE);
    std::atexit(endAtExit);
  }
}

void noteInputModeChanged(HANDLE input, DWORD saved) {
  gSavedMode = saved;
  gChangedInput.store(input);
}

void putInputModeBack() {
  if (HANDLE input = gChangedInput.exchange(nullptr)) {
    SetConsoleMode(input, gSavedMode);
  }
}

HANDLE ctrlCEnding() {
  return gCtrlCEnding;
}

void noteBurst(bool burst) {
  gBurst = burst;
}

void notePasteOpen(bool open) {
  gPasteOpen = open;
}

// Where the console takes VT sequences, the keyboard of key reads is a
// terminal of bytes; a stream's lines keep the console's line input.
struct TerminalFile::Modes {
  Modes() : input(openConsole(L"CONIN$")), buffer(input.get()), characters(GetConsoleCP()) {}
  Handle input;
  DWORD mode = 0;
  ConsoleBuffer buffer;
  ConsoleCharacters characters;
};

TerminalFile::TerminalFile() {
  if (consoleTakesVt()) {
    saved_ = std::make_unique<Modes>();
    hasModes_ = saved_->input.valid() && GetConsoleMode(saved_->input.get(), &saved_->mode);
    fd_ = 0;
  }
}

TerminalFile::TerminalFile(std::FILE*) {}

TerminalFile::~TerminalFile() {
  release();
}

bool TerminalFile::cooked() const {
  return false;
}

TerminalKeys TerminalFile::keys() const {
  return {};
}

bool TerminalFile::sameTerminal(const TerminalFile&) const {
  return false;  // a stream never opens as a terminal's file here
}

Status TerminalFile::hold(ReadModes modes) {
  if (!isOpen() || modes != ReadModes::kKey) {
    return Status::notFound();
  }
  prepareConsoleEnd();
  noteInputModeChanged(saved_->input.get(), saved_->mode);
  // Each key as the console's characters: no line input, no echo, Ctrl+C a key.
  if (!SetConsoleMode(saved_->input.get(), ENABLE_VIRTUAL_TERMINAL_INPUT)) {
    gChangedInput.store(nullptr);
    return Status::failed("the console mode cannot be set");
  }
  held_ = true;
  if (!gPasteMarks.exchange(true) && !writeModeSequence(kPasteMarksOn)) {
    gPasteMarks = false;
  }
  return Status();
}

void TerminalFile::release() {
  if (held_) {
    held_ = false;
    putInputModeBack();
  }
}

TerminalFile::Got TerminalFile::read(int waitMs, char* bytes, std::size_t size, std::size_t& got,
                                     void (*)(void*), void*) {
  got = 0;
  if (!isOpen()) {
    return Got::kClosed;
  }
  // One keystroke a read, so that no key read takes bytes that a line read,
  // the console's own, would want after it.
  std::string keystroke;
  const Got read = saved_->characters.read(saved_->buffer, waitMs, keystroke);
  got = keystroke.copy(bytes, size);
  return read;
}

bool TerminalFile::moreKeysWaiting() {
  const bool burst = isOpen() && keystrokesWaiting(saved_->buffer);
  noteBurst(burst);
  return burst;
}

void TerminalFile::write(std::string_view) const {}

namespace {

// The console's window, where the program writes whatever its standard
// streams are; false when there is none.
bool consoleWindow(SMALL_RECT& window) {
  Handle output(openConsole(L"CONOUT$"));
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!output.valid() || !GetConsoleScreenBufferInfo(output.get(), &info)) {
    return false;
  }
  window = info.srWindow;
  return true;
}

}  // namespace

std::size_t TerminalFile::columns() const {
  SMALL_RECT window;
  return consoleWindow(window) && window.Right > window.Left
             ? static_cast<std::size_t>(window.Right - window.Left + 1)
             : 80;
}

std::size_t TerminalFile::rows() const {
  SMALL_RECT window;
  return consoleWindow(window) && window.Bottom > window.Top
             ? static_cast<std::size_t>(window.Bottom - window.Top + 1)
             : 0;
}

}  // namespace kestrel::terminal
