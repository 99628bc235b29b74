/*
 * Runs a program on a pseudo-terminal for tests and drives it. start opens the master and slave
 * ends, sets the modes and a window size, and forks a child that leads a new session with the
 * slave as its controlling terminal; a close-on-exec pipe carries any exec failure back. collect
 * reads the non-blocking master and hands each chunk to take, which builds output_; send,
 * readUntil, waitForExit and waitForModes all wait in short poll slices, so output keeps draining
 * while they wait. reap keeps the child's end in ending_, and the destructor kills and reaps a
 * child still running. runDetached runs a program with no terminal and gathers its output from a
 * pipe until it ends or its time is up.
 */
#include "testing/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

// How long a poll sleeps at most while we also watch for the child's end.
constexpr int kSliceMs = 10;

// strerror reads errno now, so callers build the error before they close descriptors, since close
// may change errno.
std::runtime_error systemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

int msUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  // Clamped at zero because a negative poll timeout would wait forever; a passed deadline gives a
  // poll that returns at once.
  return static_cast<int>(std::max<long long>(left, 0));
}

Ending endingOf(int status) {
  // The statuses passed in come from waitpid without WUNTRACED, so anything not exited ended by a
  // signal.
  if (WIFEXITED(status)) {
    return Ending::exited(WEXITSTATUS(status));
  }
  return Ending::signalled(WTERMSIG(status));
}

void closeFd(int& fd) {
  if (fd >= 0) {
    close(fd);
    // Set to -1 so that a later call, or the destructor after a failed start, leaves a reused
    // descriptor number alone.
    fd = -1;
  }
}

// Between fork and exec only async-signal-safe calls are allowed: the child puts
// back default signal handling, so the tests' signals act as from a shell.
void resetSignalsInChild() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    // The child inherits the harness's mask and ignored signals, and ignored ones survive exec;
    // sigaction fails for SIGKILL and SIGSTOP and is left to.
    sigaction(signal, &standard, nullptr);
  }
}

[[noreturn]] void execInChild(char** argv, const std::string& folder, int errorPipe) {
  // exec runs only once chdir has worked; otherwise the child reports errno on the pipe and exits
  // with 127.
  if (folder.empty() || chdir(folder.c_str()) == 0) {
    execv(argv[0], argv);
  }
  if (errorPipe >= 0) {
    const int error = errno;
    ssize_t ignored = write(errorPipe, &error, sizeof error);
    (void)ignored;
  }
  _exit(127);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Ending& ending) {
  switch (ending.kind) {
    case Ending::Kind::kRunning:
      return out << "still running";
    case Ending::Kind::kExited:
      return out << "exit status " << ending.value;
    case Ending::Kind::kSignalled:
      return out << "signal " << ending.value << " (" << strsignal(ending.value) << ")";
  }
  return out;
}

PtySession::PtySession(PtyOptions options) {
  try {
    // A throwing constructor runs no destructor, so descriptors start opened are closed here
    // before the exception goes on.
    start(options);
  } catch (...) {
    closeFd(master_);
    closeFd(slave_);
    throw;
  }
}

void PtySession::start(PtyOptions& options) {
  // O_NOCTTY keeps the master from becoming the harness's own controlling terminal.
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw systemError("cannot open a pseudo-terminal");
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Non-blocking, so collect's read loop ends with EAGAIN once everything waiting is read.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) {
    throw systemError("cannot name the pseudo-terminal");
  }
  // The parent keeps the slave open after the fork, for modes and unreadInput.
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    throw systemError(std::string("cannot open ") + name);
  }
  termios modes{};
  tcgetattr(slave_, &modes);
  if (options.raw) {
    makeRaw(modes, options.rawOutput);
  } else {
    makeCooked(modes);
  }
  // Rows first, then columns: 25 by 80. initialModes_ is read back so it holds what the driver
  // actually took.
  const winsize size{25, 80, 0, 0};
  if (tcsetattr(slave_, TCSANOW, &modes) != 0 || ioctl(slave_, TIOCSWINSZ, &size) != 0 ||
      tcgetattr(slave_, &initialModes_) != 0) {
    throw systemError("cannot set the pseudo-terminal's modes");
  }

  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    throw systemError("cannot make a pipe");
  }
  int input = slave_;
  if (!options.stdinPath.empty()) {
    input = open(options.stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
      const std::runtime_error error = systemError("cannot open " + options.stdinPath);
      close(errorPipe[0]);
      close(errorPipe[1]);
      throw error;
    }
  }
  int output = slave_;
  if (!options.stdoutPath.empty()) {
    output = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
      const std::runtime_error error = systemError("cannot create " + options.stdoutPath);
      close(errorPipe[0]);
      close(errorPipe[1]);
      if (input != slave_) {
        close(input);
      }
      throw error;
    }
  }
  // argv points into command's strings, and both are built before fork so that the child need not
  // allocate.
  std::vector<std::string> command = options.prefix;
  command.push_back(options.program);
  command.insert(command.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv = argumentsOf(command);
  pid_ = fork();
  if (pid_ == 0) {
    resetSignalsInChild();
    if (options.ignoredSignal != 0) {
      // Set after the reset, so that this one signal stays ignored across exec.
      signal(options.ignoredSignal, SIG_IGN);
    }
    // Setup failures exit with 126, apart from the 127 of a failed exec; such a child writes
    // nothing on the pipe, so start returns and the 126 shows up later as the ending.
    if (setsid() < 0 || ioctl(slave_, TIOCSCTTY, 0) != 0 || !keepGroupForStops(options)) {
      _exit(126);
    }
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    // Standard error always goes to the terminal, even when the other two are files.
    dup2(slave_, STDERR_FILENO);
    applyLimitsInChild(options);
    execInChild(argv.data(), options.folder, errorPipe[1]);
  }
  // Saved before the closes below can change errno, for the fork error.
  const int forkError = errno;
  close(errorPipe[1]);
  if (input != slave_) {
    close(input);
  }
  if (output != slave_) {
    close(output);
  }
  if (pid_ < 0) {
    close(errorPipe[0]);
    errno = forkError;
    throw systemError("cannot fork");
  }
  // The pipe closes without a byte when exec succeeds.
  int execError = 0;
  ssize_t got;
  while ((got = read(errorPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  close(errorPipe[0]);
  if (got > 0) {
    // Blocks until the child's exit so that no zombie stays behind; ending_ records the 127.
    reap(0);
    errno = execError;
    throw systemError("cannot execute " + command.front());
  }
}

PtySession::~PtySession() {
  // A child already reaped gets no signal, since its pid may belong to another process by now.
  if (pid_ > 0 && ending_.kind == Ending::Kind::kRunning) {
    ::kill(pid_, SIGKILL);
    reap(0);
  }
  closeFd(master_);
  closeFd(slave_);
}

bool PtySession::collect(int timeoutMs) {
  pollfd watch{master_, POLLIN, 0};
  // A timeout, an error, or a hang-up without data all count as nothing read.
  if (poll(&watch, 1, timeoutMs) <= 0 || (watch.revents & POLLIN) == 0) {
    return false;
  }
  bool gotAny = false;
  char buffer[8192];
  for (;;) {
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) {
      take(std::string_view(buffer, static_cast<std::size_t>(got)));
      gotAny = true;
    } else if (got == 0 || errno != EINTR) {
      return gotAny;  // EAGAIN: all read for now
    }
  }
}

void PtySession::send(std::string_view bytes, milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (!bytes.empty()) {
    // Watching for output too keeps a program that is blocked writing to a full terminal able to
    // go back to reading typed bytes.
    pollfd watch{master_, POLLIN | POLLOUT, 0};
    if (poll(&watch, 1, std::min(msUntil(deadline), kSliceMs)) > 0) {
      if (watch.revents & POLLIN) {
        collect(0);
      }
      if (watch.revents & POLLOUT) {
        const ssize_t put = write(master_, bytes.data(), bytes.size());
        if (put > 0) {
          bytes.remove_prefix(static_cast<std::size_t>(put));
          // The deadline restarts after every write that makes progress, so limit bounds the time
          // without progress, not the whole send.
          deadline = Clock::now() + limit;
        } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
          throw systemError("cannot type to the program");
        }
      }
    }
    if (!bytes.empty() && Clock::now() >= deadline) {
      throw std::runtime_error("the program stopped taking typed bytes, " +
                               std::to_string(bytes.size()) + " left");
    }
  }
}

bool PtySession::readUntil(std::string_view text, milliseconds limit, std::size_t from) {
  const auto deadline = Clock::now() + limit;
  // From here on, from is where the text could start that was not searched yet.
  for (;;) {
    if (output_.find(text, from) != std::string::npos) {
      return true;
    }
    if (output_.size() >= from + text.size()) {
      // Next time only new output and the last text.size() - 1 old bytes are searched. Example:
      // text "ok" and 10 bytes searched from 0 give from 9, so an "o" at the end can still pair
      // with a "k" still to come.
      from = output_.size() - text.size() + 1;
    }
    if (Clock::now() >= deadline) {
      return false;
    }
    // waitForExit with no time only reaps; when the program has ended, it also drains the terminal
    // before returning.
    if (!collect(std::min(msUntil(deadline), kSliceMs)) &&
        waitForExit(milliseconds(0)).kind != Ending::Kind::kRunning) {
      // Nothing more can come; waitForExit has collected the last of it.
      return output_.find(text, from) != std::string::npos;
    }
  }
}

void PtySession::reap(int options) {
  int status = 0;
  pid_t got;
  // With WNOHANG, waitpid returns 0 while the child runs and ending_ stays as it was.
  while ((got = waitpid(pid_, &status, options)) < 0 && errno == EINTR) {
  }
  if (got == pid_) {
    ending_ = endingOf(status);
  }
}

Ending PtySession::waitForExit(milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (ending_.kind == Ending::Kind::kRunning) {
    // A limit of zero reaps once and returns at once while the child runs, without draining.
    reap(WNOHANG);
    if (ending_.kind != Ending::Kind::kRunning) {
      break;
    }
    if (Clock::now() >= deadline) {
      return ending_;
    }
    collect(std::min(msUntil(deadline), kSliceMs));
  }
  // What the program wrote last may still be on its way through the terminal.
  while (collect(kSliceMs)) {
  }
  return ending_;
}

void PtySession::kill(int signal) {
  if (pid_ > 0 && ending_.kind == Ending::Kind::kRunning) {
    ::kill(pid_, signal);
  }
}

std::size_t PtySession::unreadInput() const {
  int waiting = 0;
  // FIONREAD on the slave counts the bytes typed that the program has not read yet.
  if (ioctl(slave_, FIONREAD, &waiting) != 0) {
    throw systemError("cannot count the typed bytes");
  }
  return static_cast<std::size_t>(waiting);
}

termios PtySession::modes() const {
  termios now{};
  if (tcgetattr(slave_, &now) != 0) {
    throw systemError("cannot read the pseudo-terminal's modes");
  }
  return now;
}

bool PtySession::waitForModes(const std::function<bool(const termios&)>& condition,
                              milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!condition(modes())) {
    if (Clock::now() >= deadline) {
      return false;
    }
    // Draining the output between checks lets a program blocked on writing go on and change its
    // modes.
    collect(1);
  }
  return true;
}

// No terminal here: the child leads a new session with none, standard output and error share one
// pipe, and with no error pipe a failed exec shows only as exit status 127.
DetachedRun runDetached(const std::string& stdinPath, milliseconds limit,
                        const std::string& program, const std::string& folder) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    throw systemError("cannot make a pipe");
  }
  const int input = open(stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0) {
    const std::runtime_error error = systemError("cannot open " + stdinPath);
    close(out[0]);
    close(out[1]);
    throw error;
  }
  std::vector<std::string> command = {program};
  std::vector<char*> argv = argumentsOf(command);
  DetachedRun run;
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    resetSignalsInChild();
    setsid();
    dup2(input, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    execInChild(argv.data(), folder, -1);
  }
  close(input);
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    throw systemError("cannot fork");
  }
  fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
  const auto deadline = started + limit;
  bool open = true;  // the pipe stays open until the program is gone
  int status = 0;
  bool ended = false;
  // Goes on until the child is reaped and the pipe is at its end; a process left behind holding
  // the pipe would keep it open, hence the give-up a second past the deadline.
  while (!ended || open) {
    if (!ended) {
      const bool late = Clock::now() >= deadline;
      if (late) {
        kill(pid, SIGKILL);  // and it is reported as still running
      }
      // Past the deadline, the killed child is waited for without WNOHANG, and elapsed still
      // records when it was reaped.
      if (waitpid(pid, &status, late ? 0 : WNOHANG) == pid) {
        ended = true;
        run.elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
        run.ending = late ? Ending{} : endingOf(status);
      }
    } else if (Clock::now() >= deadline + milliseconds(1000)) {
      break;  // something else holds the pipe open: give up on the rest
    }
    pollfd watch{out[0], POLLIN, 0};
    // The poll slice is also the loop's pause between checks on the child.
    if (open && poll(&watch, 1, kSliceMs) > 0) {
      char buffer[4096];
      const ssize_t got = read(out[0], buffer, sizeof buffer);
      if (got > 0) {
        run.output.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EAGAIN) {
        open = false;
      }
    }
  }
  close(out[0]);
  return run;
}

}  // namespace kestrel
