// A ByteSource for tests and fuzz targets: bytes as a terminal sends them,
// with pauses between them, and then the end of input.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "terminal/input_decoder.h"
#include "terminal/terminal_device.h"

namespace kestrel::terminal {

/// The user's keys as a shell leaves them: DEL erases, Ctrl+U kills, Ctrl+W
/// erases a word, Ctrl+D ends, Ctrl+C, Ctrl+\ and Ctrl+Z signal.
inline TerminalKeys shellKeys() {
  TerminalKeys keys;
  keys.erase = 0x7f;
  keys.kill = 0x15;
  keys.wordErase = 0x17;
  keys.endOfFile = 0x04;
  keys.interrupt = 0x03;
  keys.quit = 0x1c;
  keys.suspend = 0x1a;
  return keys;
}

class ScriptedBytes : public ByteSource {
 public:
  /// Bytes that arrive together (one burst), or a pause (no bytes): a read
  /// that waits for a byte then finds nothing, while one that waits as long
  /// as it takes gets the bytes after it.
  struct Step {
    Step(std::string bytes) : bytes(std::move(bytes)) {}
    Step(const char* bytes) : bytes(bytes) {}
    std::string bytes;
    bool pause = false;
  };
  static Step pause() {
    Step step("");
    step.pause = true;
    return step;
  }

  explicit ScriptedBytes(std::vector<Step> steps) : steps_(std::move(steps)) {}

  Got read(int waitMs, unsigned char& byte) override {
    for (;;) {
      if (step_ == steps_.size()) {
        return Got::kClosed;
      }
      Step& step = steps_[step_];
      if (step.pause) {
        ++step_;
        if (waitMs != kForever) {
          return Got::kNothingYet;
        }
        continue;
      }
      if (at_ < step.bytes.size()) {
        byte = static_cast<unsigned char>(step.bytes[at_++]);
        return Got::kByte;
      }
      ++step_;
      at_ = 0;
    }
  }

 private:
  std::vector<Step> steps_;
  std::size_t step_ = 0;
  std::size_t at_ = 0;
};

}  // namespace kestrel::terminal
