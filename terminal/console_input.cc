#include "terminal/console_input.h"

namespace kestrel::terminal {

namespace {

// The Windows virtual-key codes of the keys that only change the next key.
constexpr std::uint16_t kShift = 0x10, kControl = 0x11, kAlt = 0x12, kCapsLock = 0x14,
                        kLeftWindows = 0x5B, kRightWindows = 0x5C, kNumLock = 0x90,
                        kScrollLock = 0x91;

bool isModifier(std::uint16_t virtualKey) {
  switch (virtualKey) {
    case kShift:
    case kControl:
    case kAlt:
    case kCapsLock:
    case kLeftWindows:
    case kRightWindows:
    case kNumLock:
    case kScrollLock:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool isKeystroke(const ConsoleEvent& event) {
  if (!event.key) {
    return false;
  }
  if (event.down) {
    return !isModifier(event.virtualKey);
  }
  return event.virtualKey == kAlt && event.character != 0;
}

bool keystrokesWaiting(ConsoleInput& input) {
  // A burst is judged by its first events: a paste's next keystroke comes
  // within a few events (its release, a Shift), so a look at the first
  // few dozen finds it without copying the whole of a long paste.
  ConsoleEvent waiting[64];
  const std::size_t count = input.peek(waiting, sizeof waiting / sizeof waiting[0]);
  for (std::size_t i = 0; i < count; ++i) {
    if (isKeystroke(waiting[i])) {
      return true;
    }
  }
  return false;
}

}  // namespace kestrel::terminal
