// The terminal modes that show nothing: a program that turns the terminal's
// paste marks on and off writes ESC "[?2004h" and ESC "[?2004l", which
// output() leaves out, so that screens compare as a terminal shows them.
#include <chrono>
#include <string>
#include <string_view>

#include "testing/pty_session.h"

namespace kestrel {

void PtySession::take(std::string_view bytes) {
  static constexpr std::string_view kMarksOn = "\x1b[?2004h";
  static constexpr std::string_view kMarksOff = "\x1b[?2004l";
  pending_.append(bytes);
  std::size_t from = 0;
  for (;;) {
    const std::size_t escape = pending_.find('\x1b', from);
    if (escape == std::string::npos) {
      break;
    }
    const std::string_view rest = std::string_view(pending_).substr(escape);
    if (rest.starts_with(kMarksOn) || rest.starts_with(kMarksOff)) {
      pasteMarked_ = rest.starts_with(kMarksOn);
      pasteMarksSet_ += pasteMarked_ ? 1 : 0;
      pending_.erase(escape, kMarksOn.size());
      from = escape;
    } else if (rest.size() < kMarksOn.size() && kMarksOn.starts_with(rest)) {
      // Perhaps the start of a mode sequence whose rest is still on its way.
      output_.append(pending_, 0, escape);
      pending_.erase(0, escape);
      return;
    } else {
      from = escape + 1;
    }
  }
  output_.append(pending_);
  pending_.clear();
}

bool PtySession::waitForPasteMarks(bool on, milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pasteMarked_ != on && std::chrono::steady_clock::now() < deadline) {
    collect(20);
  }
  return pasteMarked_ == on;
}

}  // namespace kestrel
