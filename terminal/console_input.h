// The Windows console's input buffer as its key reads see it: a queue of
// events (keys pressed and released, mouse, focus, size and menu events),
// which a read takes one at a time or looks at without taking. The real
// buffer is the console's (console_windows.cc); tests script one. Nothing
// here calls the system, so the rules below are the same on every build.
//
// A paste on a console that does not mark it arrives as keystrokes, all
// queued at once: a key read while further keystrokes already wait behind
// it came in such a burst, and is taken as pasted. A person typing gives
// the program each key before the next arrives; keys typed ahead while the
// program was busy count as a burst too, which is the safe side.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrel::terminal {

/// One event of the console's input buffer, as far as key reads care.
struct ConsoleEvent {
  bool key = false;              // a key event; else a mouse, focus, size or menu event
  bool down = false;             // the key was pressed (else released)
  std::uint16_t virtualKey = 0;  // the key's Windows virtual-key code
  std::uint16_t repeats = 1;     // how often a key held down repeated it
  char16_t character = 0;        // the UTF-16 unit it typed; 0 for none
};

/// The few console calls a key read needs.
class ConsoleInput {
 public:
  static constexpr int kForever = -1;

  virtual ~ConsoleInput() = default;
  /// Waits at most waitMs milliseconds (kForever: as long as it takes) for
  /// an event; true once one waits or the console is gone, which read()
  /// then tells.
  virtual bool wait(int waitMs) = 0;
  /// Takes the next event, waiting for one; false when the console cannot
  /// be read any more.
  virtual bool read(ConsoleEvent& event) = 0;
  /// Copies up to size of the events waiting now, oldest first, without
  /// taking them; how many it copied.
  virtual std::size_t peek(ConsoleEvent* events, std::size_t size) = 0;
};

/// True when the event is a keystroke: a key pressed that is no modifier
/// (Shift, Ctrl, Alt, the Windows keys, the locks), or Alt released with
/// the character typed on the number pad while it was held.
bool isKeystroke(const ConsoleEvent& event);

/// The burst rule: true when a keystroke already waits behind the key just
/// read, so that the key came in a paste (or was typed ahead with others).
/// Releases, modifiers and the other events do not count.
bool keystrokesWaiting(ConsoleInput& input);

}  // namespace kestrel::terminal
