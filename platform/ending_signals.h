// A file replaced through a temporary file is replaced whole or not at all,
// however the program is told to end meanwhile: a hang-up (the terminal
// closed), Ctrl+C, a request to end from another process. Such an ending
// waits while a replacement is under way and takes effect once it is over,
// so that neither a temporary file nor a half-done rename is left behind;
// meanwhile the replacement stops writing and removes its file, unless the
// file is whole already and only its rename is left. A fault of the program
// itself (a crash) cannot wait.
#pragma once

namespace kestrel {

/// While one lives, the signals (POSIX) or console events (Windows) that
/// would end the program from outside wait, whichever thread they come to;
/// once the last one ends, the first that came ends the program as it
/// would have. The saves that make them run one after the other, on one
/// thread.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  /// True once such a signal or event has come and waits: a save under way
  /// stops writing.
  static bool endingWaits();
};

}  // namespace kestrel
