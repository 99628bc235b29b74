/*
 * Drives a tmux server through shell commands: each one carries the tmux path, a private socket
 * and an empty configuration, and runs either for its exit status or for its captured output, and
 * the screen, cursor and waits are built from those two.
 */
#include "testing/tmux_session.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace kestrel {

std::string findTmux() {
  for (const char* path : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"}) {
    if (std::filesystem::exists(path)) {
      return path;
    }
  }
  return "";
}

std::string Tmux::command(const std::string& arguments) const {
  // Unsetting TMUX lets these commands work when the tests themselves run inside tmux; the single
  // quotes keep paths with spaces whole.
  return "env -u TMUX '" + tmux_ + "' -S '" + socket_ + "' -f /dev/null " + arguments;
}

int Tmux::run(const std::string& arguments) const {
  const int status = std::system((command(arguments) + " >/dev/null 2>&1").c_str());
  // A command ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Tmux::output(const std::string& arguments) const {
  std::string written;
  if (std::FILE* pipe = popen((command(arguments) + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      written.append(buffer, got);
    }
    pclose(pipe);
  }
  return written;
}

std::vector<std::string> Tmux::rows() const {
  std::vector<std::string> rows;
  std::istringstream shown(screen());
  for (std::string row; std::getline(shown, row);) {
    rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  }
  return rows;
}

std::pair<int, int> Tmux::cursor() const {
  std::pair<int, int> at{-1, -1};
  // Each coordinate sscanf cannot read stays -1, as when the session is gone.
  std::sscanf(output("display -p -t kb '#{cursor_x} #{cursor_y}'").c_str(), "%d %d", &at.first,
              &at.second);
  return at;
}

bool Tmux::waitFor(const std::string& text) const {
  return eventually([&] { return screen().find(text) != std::string::npos; });
}

bool Tmux::waitForEnd() const {
  return eventually([&] { return run("has-session -t kb") != 0; });
}

void Tmux::pause() {
  std::this_thread::sleep_for(milliseconds(50));
}

}  // namespace kestrel
