// A Windows console input buffer for tests: events as the console queues
// them, in bursts with pauses between them. What a burst holds waits all at
// once, as a paste's keystrokes do; a pause is a moment with nothing waiting.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "terminal/console_input.h"

namespace kestrel::terminal {

class ScriptedConsoleInput : public ConsoleInput {
 public:
  /// A key pressed that types the character (0 for none).
  static ConsoleEvent press(char16_t character, std::uint16_t virtualKey = 0x41) {
    return ConsoleEvent{true, true, virtualKey, 1, character};
  }
  /// The same key released.
  static ConsoleEvent release(char16_t character, std::uint16_t virtualKey = 0x41) {
    return ConsoleEvent{true, false, virtualKey, 1, character};
  }
  /// An event that is no key: mouse, focus, size or menu.
  static ConsoleEvent other() { return ConsoleEvent{}; }

  /// Adds the events, which wait together with those added since the last pause.
  void add(std::vector<ConsoleEvent> events) {
    for (const ConsoleEvent& event : events) {
      steps_.push_back({event, false});
    }
  }
  /// Adds each byte of the text as a person's key typed and released, in one burst.
  void addTyped(std::string_view text) {
    for (const char c : text) {
      const char16_t character = static_cast<unsigned char>(c);
      add({press(character), release(character)});
    }
  }
  /// Nothing waits for a moment: a wait with a limit finds nothing.
  void addPause() { steps_.push_back({ConsoleEvent{}, true}); }

  bool wait(int waitMs) override {
    while (at_ < steps_.size() && steps_[at_].pause) {
      ++at_;
      if (waitMs != kForever) {
        return false;
      }
    }
    return true;  // an event, or the end, which read() tells
  }
  bool read(ConsoleEvent& event) override {
    while (at_ < steps_.size() && steps_[at_].pause) {
      ++at_;
    }
    if (at_ == steps_.size()) {
      return false;
    }
    event = steps_[at_++].event;
    return true;
  }
  std::size_t peek(ConsoleEvent* events, std::size_t size) override {
    std::size_t count = 0;
    for (std::size_t i = at_; i < steps_.size() && !steps_[i].pause && count < size; ++i) {
      events[count++] = steps_[i].event;
    }
    return count;
  }
  /// How many events have not been read yet.
  std::size_t left() const {
    std::size_t count = 0;
    for (std::size_t i = at_; i < steps_.size(); ++i) {
      count += steps_[i].pause ? 0 : 1;
    }
    return count;
  }

 private:
  struct Step {
    ConsoleEvent event;
    bool pause;
  };
  std::vector<Step> steps_;
  std::size_t at_ = 0;
};

}  // namespace kestrel::terminal
