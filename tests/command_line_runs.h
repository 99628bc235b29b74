// The program run with arguments and without a terminal, its standard output
// and standard error kept apart, and the files of its folder before and after:
// shared by the end-to-end test of the POSIX program's command line and the
// same test of the Windows program under Wine.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/pty_session.h"
#include "testing/temp_dir.h"

namespace kestrel {

/// What a run with arguments did.
struct CommandLineRun {
  Ending ending;
  std::string out;
  std::string err;
};

/// Runs command (an absolute program path, then its arguments) in folder, in
/// a session of its own without a terminal, standard input from /dev/null;
/// kills it when it outlives the limit, and then reports it still running.
inline CommandLineRun runCommandLine(std::vector<std::string> command, const std::string& folder,
                                     milliseconds limit = kPatience) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  std::vector<char*> argv = argumentsOf(command);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int input = open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (chdir(folder.c_str()) == 0) {
      execv(argv[0], argv.data());
    }
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  CommandLineRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd pipes[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(pipes, 2, 50) <= 0) {
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (pipes[i].fd >= 0 && pipes[i].revents != 0) {
        char buffer[4096];
        const ssize_t got = read(pipes[i].fd, buffer, sizeof buffer);
        if (got > 0) {
          texts[i]->append(buffer, static_cast<std::size_t>(got));
        } else {
          close(pipes[i].fd);
          pipes[i].fd = -1;  // poll passes over it from now on
          --open;
        }
      }
    }
  }
  for (const pollfd& pipe : pipes) {
    if (pipe.fd >= 0) {
      close(pipe.fd);
    }
  }
  // Its output ends before it does.
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);  // its children too, which share its session's group
      waitpid(pid, &status, 0);
      return run;
    }
    ::usleep(1000);
  }
  run.ending =
      WIFEXITED(status) ? Ending::exited(WEXITSTATUS(status)) : Ending::signalled(WTERMSIG(status));
  return run;
}

/// Every file of a folder and its subfolders: its path within the folder, its
/// bytes and when it was last written; and every folder, with an empty text.
using FolderFiles = std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>>;

inline FolderFiles folderFiles(const std::string& folder) {
  FolderFiles files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string path = std::filesystem::relative(entry.path(), folder).string();
    files[path] = {entry.is_directory() ? "" : readFileBytes(entry.path().string()),
                   entry.last_write_time()};
  }
  return files;
}

/// Gives a folder made with its dBase folder a book: a configuration and two
/// records; leaves any other folder empty.
inline void fillFolder(const TempDir& folder, bool withBook) {
  if (withBook) {
    writeFileBytes(folder.file("Kestrelbook.cfg"), "[columns]\r\nname\r\n");
    writeFileBytes(folder.file("dBase/Kestrelbook.txt"), "Ann\r\n\xC2\xAD\r\nBob\r\n\xC2\xAD\r\n");
  }
}

/// The arguments tried, and how the program must answer them.
struct CommandLineCase {
  std::vector<std::string> args;
  int status;
  std::string out;     // the beginning of standard output
  std::string outEnd;  // and its end
  std::string err;     // the whole of standard error
};

inline const std::string kUsage =
    "usage: kestrelbook\n"
    "       kestrelbook --undo\n"
    "       kestrelbook --help | --version\n";

inline const std::vector<CommandLineCase> kCommandLineCases = {
    {{"--help"},
     0,
     kUsage + "\nKestrelbook keeps a card index",
     "The manual page tells the rest: man kestrelbook\n",
     ""},
    {{"--version"}, 0, "kestrelbook " KESTREL_VERSION "\n", "", ""},
    {{"-h"},
     2,
     "",
     "",
     "kestrelbook: unknown argument -h; it takes none, or --undo, --help or --version alone\n" +
         kUsage},
    {{"--bogus"},
     2,
     "",
     "",
     "kestrelbook: unknown argument --bogus; it takes none, or --undo, --help or --version "
     "alone\n" +
         kUsage},
    {{"extra"},
     2,
     "",
     "",
     "kestrelbook: unknown argument extra; it takes none, or --undo, --help or --version alone\n" +
         kUsage},
    {{"--help", "--version"},
     2,
     "",
     "",
     "kestrelbook: 2 arguments; it takes none, or --undo, --help or --version alone\n" + kUsage},
};

}  // namespace kestrel
