// A real terminal emulator for end-to-end tests: a tmux server on a socket
// of its own, one session "kb" in it, killed with everything in it at the
// end. Tests type with send-keys, paste with paste-buffer and read the pane
// as a person sees it; without tmux they are skipped.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "testing/pty_session.h"

namespace kestrel {

/// tmux's path, or "" when it is not installed.
std::string findTmux();

class Tmux {
 public:
  Tmux(std::string program, std::string socket)
      : tmux_(std::move(program)), socket_(std::move(socket)) {}
  ~Tmux() { run("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  /// Runs a tmux command; its exit status.
  int run(const std::string& arguments) const;
  /// What a tmux command writes.
  std::string output(const std::string& arguments) const;
  /// What the pane shows now, one line a row.
  std::string screen() const { return output("capture-pane -p -t kb"); }
  /// The pane's rows, trailing spaces trimmed.
  std::vector<std::string> rows() const;
  /// The cursor's column and row in the pane.
  std::pair<int, int> cursor() const;
  /// True once the pane shows the text, within kPatience.
  bool waitFor(const std::string& text) const;
  /// True once the session has ended, with the program in it, within kPatience.
  bool waitForEnd() const;

  /// True once the condition holds, polled until kPatience has passed.
  template <typename Condition>
  static bool eventually(Condition holds) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!holds()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      pause();
    }
    return true;
  }

 private:
  static void pause();
  std::string command(const std::string& arguments) const;

  std::string tmux_;
  std::string socket_;
};

}  // namespace kestrel
