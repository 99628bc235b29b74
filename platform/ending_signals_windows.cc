// The console events that end a Windows program (Ctrl+C, Ctrl+Break, the
// console closing, a logoff or shutdown) and the saves they wait for. The
// control handler runs on a thread of its own: a save under way goes on
// meanwhile, and the program ends once it is over. The console closing or
// the session ending gives a few seconds, so the save stops writing; a
// Ctrl+C that the program ignores would end nothing, so its save goes on.
#include <windows.h>

#include <atomic>

#include "platform/ending_signals.h"
#include "platform/ending_signals_windows.h"

namespace kestrel {

namespace {

// Set while no save is under way; the saves are counted by the one thread
// that makes them.
HANDLE gNoSave = CreateEventW(nullptr, TRUE, TRUE, nullptr);
int gSavesUnderWay = 0;
std::atomic<bool> gEndingWaits{false};  // an event ending the program waits for a save

BOOL WINAPI onControlEvent(DWORD event) {
  waitForSaves(event);
  return FALSE;  // the next handler, in the end the system's, ends the process
}

}  // namespace

void waitForSaves(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    gEndingWaits = true;
  }
  WaitForSingleObject(gNoSave, INFINITE);
}

EndingSignalsHeld::EndingSignalsHeld() {
  static const bool installed = SetConsoleCtrlHandler(onControlEvent, TRUE) != 0;
  (void)installed;
  if (gSavesUnderWay++ == 0) {
    ResetEvent(gNoSave);
  }
}

bool EndingSignalsHeld::endingWaits() {
  return gEndingWaits;
}

EndingSignalsHeld::~EndingSignalsHeld() {
  if (--gSavesUnderWay == 0) {
    SetEvent(gNoSave);
  }
}

}  // namespace kestrel
