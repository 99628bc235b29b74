// The anchors: what a user of the plain tools would run for the same work,
// timed on the same record file as the program.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "bench/measure.h"
#include "testing/book_generator.h"

namespace kestrel::bench {

namespace {

constexpr char kRecordFile[] = "dBase/Kestrelbook.txt";

// A count of matches like the program's search. Its output must go to a pipe:
// with /dev/null as output GNU grep stops at the first match.
std::string grepCount(const std::string& text) {
  return std::string("LC_ALL=C grep -c -i -F '") + text + "' " + kRecordFile;
}

// A crash-safe save by hand: a new copy, made durable, renamed beside the
// original, and the rename made durable by syncing the folder, as the
// program's save does.
std::string copySyncRename() {
  return std::string("cat ") + kRecordFile + " > dBase/copy.tmp && sync dBase/copy.tmp && " +
         "mv dBase/copy.tmp dBase/copy.txt && sync dBase";
}

// The floor of a start-up that holds the records in memory of its own: one
// read of the whole file into one fresh buffer of its size, which the system
// hands out and fills page by page, with nothing scanned.
std::string readWhole() {
  const auto bytes = std::max<std::uintmax_t>(1, std::filesystem::file_size(kRecordFile));
  return std::string("dd if=") + kRecordFile + " of=/dev/null bs=" + std::to_string(bytes) +
         " count=1 iflag=fullblock status=none";
}

std::string commandFor(Operation operation) {
  switch (operation) {
    case Operation::kStartUp:
      return readWhole();
    case Operation::kSearch:
      return grepCount(kKeyword);
    case Operation::kInsert:
      return grepCount(insertedField(1)) + "; " + copySyncRename();
    case Operation::kSaveEdit:
      return copySyncRename();
  }
  return {};
}

std::runtime_error systemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

std::string operationName(Operation operation) {
  switch (operation) {
    case Operation::kStartUp:
      return "start-up to the main menu";
    case Operation::kSearch:
      return "keyword search, few matches";
    case Operation::kInsert:
      return "insert, no duplicate (save + full check)";
    case Operation::kSaveEdit:
      return "save after editing one field";
  }
  return {};
}

std::string anchorName(Operation operation) {
  switch (operation) {
    case Operation::kStartUp:
      return "`dd if=f of=/dev/null bs=SIZE count=1 iflag=fullblock`";
    case Operation::kSearch:
      return "`LC_ALL=C grep -c -i -F`";
    case Operation::kInsert:
      return "grep + the cat/sync/mv save";
    case Operation::kSaveEdit:
      return "`cat f > t && sync t && mv t f2 && sync dir`";
  }
  return {};
}

namespace {

// Runs the command through /bin/sh -c, its output to a pipe read to the end.
double timeCommand(const std::string& command) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    throw systemError("cannot make a pipe");
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    throw systemError("cannot fork");
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EINTR)) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // grep counting no match ends with status 1, which is no failure here.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    throw std::runtime_error("the anchor failed: " + command);
  }
  unlink("dBase/copy.txt");
  return seconds;
}

}  // namespace

double timeAnchor(Operation operation) {
  return timeCommand(commandFor(operation));
}

double timeLineCount() {
  return timeCommand(std::string("wc -l ") + kRecordFile);
}

}  // namespace kestrel::bench
