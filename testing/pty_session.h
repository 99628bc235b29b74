// Runs the real kestrelbook program for end-to-end tests: on a fresh
// pseudo-terminal that is its controlling terminal, or detached from any
// terminal. Every wait has a time limit, so a stuck program fails a test
// instead of hanging it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

using std::chrono::milliseconds;

/// Generous enough for a sanitizer build on a busy machine.
constexpr milliseconds kPatience{20000};

/// How a child process ended, or that it has not ended yet.
struct Ending {
  enum class Kind { kRunning, kExited, kSignalled };
  Kind kind = Kind::kRunning;
  int value = 0;  // the exit status or the signal number

  /// The ending of a process that called exit(status).
  static Ending exited(int status) { return {Kind::kExited, status}; }
  /// The ending of a process killed by the signal.
  static Ending signalled(int signal) { return {Kind::kSignalled, signal}; }
  bool operator==(const Ending&) const = default;
};

/// Writes "exit status N", "signal N (name)" or "still running", for test messages.
std::ostream& operator<<(std::ostream& out, const Ending& ending);

/// How the program is started on its pseudo-terminal.
struct PtyOptions {
  std::string program = KESTRELBOOK_PROGRAM;
  /// The program's arguments.
  std::vector<std::string> arguments;
  /// When not empty, standard output goes to this file, created or cut to nothing,
  /// instead of the terminal (standard error stays on the terminal).
  std::string stdoutPath;
  /// When not empty, standard input comes from this file instead of the terminal.
  std::string stdinPath;
  /// When not zero, the child's RLIMIT_STACK soft limit in bytes.
  std::size_t stackLimit = 0;
  /// When not zero, a signal that the program inherits as ignored.
  int ignoredSignal = 0;
  /// Input passes unchanged and nothing is echoed: no ICANON, ECHO, ISIG, IEXTEN,
  /// IXON, ICRNL. Keys typed ahead then queue without the 4096-byte line limit.
  /// Otherwise the terminal starts cooked: canonical input, echo, signal keys.
  bool raw = false;
  /// No output processing either, so output() holds the program's bytes exactly
  /// (otherwise every "\n" it writes arrives as "\r\n").
  bool rawOutput = false;
  /// When not empty, the program runs under this command: the absolute path of
  /// a program (setpriv, strace) and its arguments, followed by the program's path.
  std::vector<std::string> prefix;
  /// When not zero, the child's RLIMIT_FSIZE in bytes, with SIGXFSZ ignored, so
  /// that a write past it fails as on a full disk instead of killing the program.
  std::size_t fileSizeLimit = 0;
  /// The program's process group is kept from being orphaned, as a job started
  /// by a shell is, so that stop signals stop it (the kernel discards them for
  /// an orphaned group): a helper in another group of the same session has a
  /// child in the program's group for as long as the program runs.
  bool stoppable = false;
  /// When not empty, the folder the program runs in: the child changes into
  /// it before it starts the program, as a shell would; ours never moves.
  std::string folder;
};

/// The program run in folder on a terminal that passes bytes unchanged both
/// ways, the lines it reads coming from the file at stdinPath, or from the
/// terminal where stdinPath is empty.
inline PtyOptions exactTerminalIn(const std::string& folder, const std::string& stdinPath) {
  PtyOptions options;
  options.raw = true;
  options.rawOutput = true;
  options.stdinPath = stdinPath;
  options.folder = folder;
  return options;
}

class PtySession {
 public:
  /// Starts the program in options.folder, or in our working directory when that
  /// is empty; throws std::runtime_error
  /// when the terminal cannot be made or the program cannot be executed.
  explicit PtySession(PtyOptions options = {});
  /// Kills the program with SIGKILL if it still runs, reaps it and closes the terminal.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  /// Types the bytes, collecting output meanwhile so a slow reader cannot block
  /// us; throws std::runtime_error when the program takes none for the limit's time.
  void send(std::string_view bytes, milliseconds limit = kPatience);
  /// Collects output until the text appears in output() at or after the offset
  /// `from`, the limit passes or the program ends; true when it appeared.
  bool readUntil(std::string_view text, milliseconds limit = kPatience, std::size_t from = 0);
  /// How many typed bytes wait in the terminal, not read by the program yet.
  std::size_t unreadInput() const;
  /// Everything the program has written to the terminal so far, but the
  /// sequences that turn the terminal's paste marks on and off (ESC "[?2004h"
  /// and ESC "[?2004l"), which show nothing.
  const std::string& output() const { return output_; }
  /// Whether the program's last such sequence turned the paste marks on.
  bool pasteMarked() const { return pasteMarked_; }
  /// How often the program turned the paste marks on.
  int pasteMarksSet() const { return pasteMarksSet_; }
  /// Collects output until pasteMarked() is `on` or the limit passes; true when it is.
  bool waitForPasteMarks(bool on, milliseconds limit = kPatience);

  /// Waits for the program to end, collecting its output; kRunning when the limit passed.
  Ending waitForExit(milliseconds limit = kPatience);
  /// Sends the signal to the program.
  void kill(int signal);
  /// True once the program is stopped, within the limit; the stop is left
  /// for waitForExit to collect. A stop asked for by a signal takes effect
  /// only after the program's own handler has run, so a test that continues
  /// the program waits for this first.
  bool waitUntilStopped(milliseconds limit = kPatience) const;
  pid_t pid() const { return pid_; }

  /// The terminal's modes as they were set up just before the program started.
  const termios& initialModes() const { return initialModes_; }
  /// The terminal's modes at this moment.
  termios modes() const;
  /// Polls the modes until the condition holds or the limit passes; true when it held.
  bool waitForModes(const std::function<bool(const termios&)>& condition,
                    milliseconds limit = kPatience);

 private:
  // Makes the terminal and starts the program; the constructor cleans up if it throws.
  void start(PtyOptions& options);
  // Reads whatever output arrives within the time; true when any did.
  bool collect(int timeoutMs);
  // Adds the bytes read to output(), taking the paste-mode sequences out.
  void take(std::string_view bytes);
  void reap(int options);

  int master_ = -1;
  int slave_ = -1;  // kept open so the terminal and its modes outlive the program
  pid_t pid_ = -1;
  Ending ending_;
  termios initialModes_{};
  std::string output_;
  std::string pending_;  // the start of what may be a paste-mode sequence
  bool pasteMarked_ = false;
  int pasteMarksSet_ = 0;
};

// The harness's own helpers, in pty_child.cc.

/// The argument list for execv: pointers into the strings, which must outlive
/// the exec, and a final nullptr.
std::vector<char*> argumentsOf(std::vector<std::string>& command);
/// Input passes unchanged and nothing is echoed; no output processing either
/// when rawOutput. See PtyOptions::raw.
void makeRaw(termios& modes, bool rawOutput);
/// Canonical input, echo, signal keys and output processing.
void makeCooked(termios& modes);
/// Sets the child's resource limits from the options (and no core files);
/// async-signal-safe, for use between fork and exec.
void applyLimitsInChild(const PtyOptions& options);
/// Called in the child once it leads its session: when the options ask for a
/// stoppable program, starts the helpers that keep its process group from being
/// orphaned and waits until they are in place; false when that fails.
/// Async-signal-safe.
bool keepGroupForStops(const PtyOptions& options);

/// What a program run without a terminal did.
struct DetachedRun {
  Ending ending;
  std::string output;  // standard output and standard error together
  milliseconds elapsed{0};
};

/// Runs the program in a new session without a controlling terminal, standard
/// input from the file, output to a pipe, in the folder (ours when empty);
/// kills it if it outlives the limit.
DetachedRun runDetached(const std::string& stdinPath = "/dev/null", milliseconds limit = kPatience,
                        const std::string& program = KESTRELBOOK_PROGRAM,
                        const std::string& folder = "");

}  // namespace kestrel
