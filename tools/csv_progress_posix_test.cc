// The progress line of kestrelbook-csv: its text, the line shown and erased
// through runTool when the work is slow, and the real program on a terminal
// and on a pipe, importing from a writer that trickles its CSV.
#include "tools/csv_progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "platform/file_system_wrapper.h"
#include "store/record_file.h"
#include "terminal/progress_row.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"
#include "testing/terminal_model.h"
#include "testing/test_program.h"
#include "tools/csv_tool.h"

namespace kestrel::csv {
namespace {

using std::chrono::seconds;

TEST(CsvProgress, TextSaysHowFarAndHowLong) {
  const struct {
    std::uint64_t bytes, total, records, allRecords;
    seconds taken;
    std::string text;
  } cases[] = {
      {1'900'000'000, 4'600'000'000, 1'203'114, 0, seconds(20),
       "Importing in.csv: 1.9 of 4.6 GB, 1,203,114 records, 28 s left"},
      // A pipe: no total, so no time left.
      {12'000'000, 0, 1, 0, seconds(20), "Importing in.csv: 12 MB, 1 record"},
      {0, 4'000'000, 0, 0, seconds(3), "Importing in.csv: 0 of 4 MB, 0 records"},
      {1'000'000, 4'000'000, 999, 0, seconds(100),
       "Importing in.csv: 1 of 4 MB, 999 records, 5 min left"},
      {1'000'000, 100'000'000, 1000, 0, seconds(100),
       "Importing in.csv: 1 of 100 MB, 1,000 records, 2 h 45 min left"},
      // Loaded records: the bytes are the records' share of the file.
      {0, 4'000'000, 250, 1000, seconds(3), "Importing in.csv: 1 of 4 MB, 250 records, 9 s left"},
  };
  for (const auto& c : cases) {
    Progress progress;
    progress.bytes = c.bytes;
    progress.total = c.total;
    progress.records = c.records;
    progress.allRecords = c.allRecords;
    EXPECT_EQ(progressText("Importing", "in.csv", progress, c.taken), c.text);
  }
}

// What the line wrote, a write at a time.
class Captured {
 public:
  // The rows a terminal so many columns wide gets.
  ProgressLine::Write write(std::size_t columns = 1000) {
    return [this, columns](std::string_view text) {
      const std::lock_guard<std::mutex> hold(mutex_);
      writes_.push_back(
          terminal::progressRow(text, columns, true, terminal::Controls::kC0AndUtf8C1));
    };
  }
  std::vector<std::string> writes() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return writes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> writes_;
};

// The pause of each read and write of the slow disk.
constexpr std::chrono::milliseconds kPause{250};

// A disk that answers slowly, as a network share does: each read of a file,
// and each write to a new one, takes the pause first. A read is a span or a
// chunk of a megabyte or so, and so is a write of an import or an export.
class SlowDisk : public FileSystemWrapper {
 public:
  SlowDisk() : FileSystemWrapper(systemFileSystem()) {}
  Status openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    const Status status = systemFileSystem().openForReading(path, file);
    if (status.ok()) {
      file = std::make_unique<SlowFile>(std::move(file));
    }
    return status;
  }
  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override {
    const Status status = systemFileSystem().createTemporary(target, file);
    if (status.ok()) {
      file = std::make_unique<SlowWrites>(std::move(file));
    }
    return status;
  }

 private:
  class SlowFile : public ReadableFile {
   public:
    explicit SlowFile(std::unique_ptr<ReadableFile> file) : file_(std::move(file)) {}
    const FileIdentity& identity() const override { return file_->identity(); }
    Status readAt(std::uint64_t offset, char* into, std::size_t length, std::size_t& got) override {
      std::this_thread::sleep_for(kPause);
      return file_->readAt(offset, into, length, got);
    }
    bool unchanged() override { return file_->unchanged(); }

   private:
    std::unique_ptr<ReadableFile> file_;
  };
  class SlowWrites : public WritableFile {
   public:
    explicit SlowWrites(std::unique_ptr<WritableFile> file) : file_(std::move(file)) {}
    const std::string& path() const override { return file_->path(); }
    Status keepPermissionsOf(const std::string& original) override {
      return file_->keepPermissionsOf(original);
    }
    Status append(std::string_view data) override {
      std::this_thread::sleep_for(kPause);
      return file_->append(data);
    }
    Status sync() override { return file_->sync(); }
    Status close() override { return file_->close(); }

   private:
    std::unique_ptr<WritableFile> file_;
  };
};

// Some 3 MB of rows: a few reads and writes of the slow disk's.
std::string manyRows() {
  std::string csv;
  for (int i = 0; csv.size() < 3'000'000; ++i) {
    csv += "title " + std::to_string(i) + ",author " + std::to_string(i) + ",2024\r\n";
  }
  return csv;
}

// Slow work shows the line, then erases it; its standard output and error
// are those of the same run made quickly, with or without the line. Each
// import adds to a book with no records, so that each takes as long.
TEST(CsvProgress, SlowWorkShowsItsLineAndErasesIt) {
  TempDir folder;
  TempDir into;
  const std::string csv = manyRows();
  writeFileBytes(folder.file("in.csv"), csv);
  writeFileBytes(folder.file("bad.csv"), csv + "a\"b,c\r\n");
  std::vector<Record> records;
  for (int i = 0; i < 50'000; ++i) {
    records.push_back({"title " + std::to_string(i), "an author, named", "2024", "x"});
  }
  const std::string recordFile = recordFilePath(folder.path());
  writeFileBytes(recordFile, formatRecords(records));
  const std::string exporting = "Exporting " + recordFile + ": ";
  const std::string ofRecords = " of " + byteSize(std::filesystem::file_size(recordFile));
  const struct {
    std::vector<std::string> args;
    bool terminal;
    bool outputIsTerminal;
    std::string line;  // how each line begins; empty for no line
    std::string of;    // the total each line gives
  } cases[] = {
      {{"export", "out.csv"}, true, false, exporting, ofRecords},
      // Loaded records, converted one by one.
      {{"export", "-e", "CP1252", "out.csv"}, true, true, exporting, ofRecords},
      // An export to the terminal itself shows its rows alone.
      {{"export"}, true, true, "", ""},
      {{"import", "bad.csv"}, true, false, "Importing " + folder.file("bad.csv") + ": ", ""},
      {{"import", "in.csv"},
       true,
       false,
       "Importing " + folder.file("in.csv") + ": ",
       " of " + byteSize(csv.size())},
      {{"import", "in.csv"}, false, false, "", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    if (args.back().ends_with(".csv")) {
      args.back() = folder.file(args.back());
    }
    const std::string& root = args[0] == "import" ? into.path() : folder.path();
    const std::string run = testing::PrintToString(c.args) + (c.terminal ? " on a terminal" : "");
    std::filesystem::remove(recordFilePath(into.path()));
    Output quick;
    const int quickStatus = runTool(args, systemFileSystem(), root, quick);
    std::filesystem::remove(recordFilePath(into.path()));
    SlowDisk slow;
    Captured captured;
    Output output;
    output.toTerminal = c.terminal ? captured.write() : nullptr;
    output.standardOutputIsTerminal = c.outputIsTerminal;
    EXPECT_EQ(runTool(args, slow, root, output), quickStatus) << run;
    EXPECT_EQ(output.out, quick.out) << run;
    EXPECT_EQ(output.err, quick.err) << run;
    const std::vector<std::string> writes = captured.writes();
    if (c.line.empty()) {
      EXPECT_TRUE(writes.empty()) << run << ": " << writes.size() << " writes";
      continue;
    }
    ASSERT_GE(writes.size(), 2u) << run;
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
      EXPECT_TRUE(writes[i].starts_with("\r" + c.line)) << run << ": " << writes[i];
      EXPECT_TRUE(writes[i].ends_with("\x1b[K")) << run << ": " << writes[i];
      EXPECT_NE(writes[i].find(c.of), std::string::npos) << run << ": " << writes[i];
    }
    // Near the end, bytes and records have moved on.
    const std::string& last = writes[writes.size() - 2];
    EXPECT_EQ(last.find(": 0 "), std::string::npos) << run << ": " << last;
    EXPECT_EQ(last.find(", 0 records"), std::string::npos) << run << ": " << last;
    EXPECT_EQ(writes.back(), "\r\x1b[K") << run;
  }
}

// A terminal narrower than the line: every row fits in it less a column, so
// the erase at the end leaves nothing of the line on the screen.
TEST(CsvProgress, ANarrowTerminalKeepsNoRowOfTheLine) {
  TempDir folder;
  std::vector<Record> records;
  for (int i = 0; i < 50'000; ++i) {
    records.push_back({"title " + std::to_string(i), "an author, named", "2024", "x"});
  }
  writeFileBytes(recordFilePath(folder.path()), formatRecords(records));
  SlowDisk slow;
  Captured captured;
  Output output;
  output.toTerminal = captured.write(30);
  ASSERT_EQ(runTool({"export", folder.file("out.csv")}, slow, folder.path(), output), 0);
  ASSERT_GE(captured.writes().size(), 2u);
  terminal::TerminalModel screen(30);
  for (const std::string& row : captured.writes()) {
    screen.write(row);
  }
  screen.write("next");
  EXPECT_EQ(screen.rows(), (std::vector<std::string>{"next"}));
  EXPECT_EQ(screen.faults(), "");
}

// kestrelbook-csv, built beside the program.
std::string csvProgram() {
  return (std::filesystem::path(KESTRELBOOK_PROGRAM).parent_path() / "kestrelbook-csv").string();
}

// Runs kestrelbook-csv import /dev/stdin in the folder, its standard input a
// pipe that is given the CSV a piece at a time over some two seconds, its
// standard output to out.txt, its standard error to a pseudo-terminal or a
// pipe; the exit status (-1 when it did not end in time) and the bytes of
// standard error.
std::pair<int, std::string> importTrickled(const TempDir& folder, const std::string& csv,
                                           bool terminal) {
  int errRead = -1;
  int errWrite = -1;
  if (terminal) {
    EXPECT_EQ(::openpty(&errRead, &errWrite, nullptr, nullptr, nullptr), 0);
    termios modes{};
    ::tcgetattr(errWrite, &modes);
    ::cfmakeraw(&modes);  // the bytes exactly as written
    ::tcsetattr(errWrite, TCSANOW, &modes);
    ::fcntl(errRead, F_SETFD, FD_CLOEXEC);
    ::fcntl(errWrite, F_SETFD, FD_CLOEXEC);
  } else {
    int err[2];
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    errRead = err[0];
    errWrite = err[1];
  }
  int in[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  std::vector<std::string> command = {csvProgram(), "import", "/dev/stdin"};
  std::vector<char*> argv = argumentsOf(command);
  const std::string out = folder.file("out.txt");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::chdir(folder.path().c_str()) != 0 || ::dup2(in[0], 0) < 0 || ::dup2(outFd, 1) < 0 ||
        ::dup2(errWrite, 2) < 0) {
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(errWrite);
  // A program that ended early must fail the test, not end it by SIGPIPE.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  std::future<void> writer = std::async(std::launch::async, [&] {
    constexpr std::size_t kPieces = 25;
    const std::size_t piece = csv.size() / kPieces + 1;
    for (std::size_t at = 0; at < csv.size(); at += piece) {
      const std::string_view bytes = std::string_view(csv).substr(at, piece);
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(in[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
          ::close(in[1]);
          return;
        }
        done += static_cast<std::size_t>(n);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    ::close(in[1]);
  });
  // Standard error until the program closes it: a terminal says so by EIO.
  std::string err;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{errRead, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) {
      continue;
    }
    char buffer[4096];
    const ssize_t n = ::read(errRead, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    err.append(buffer, static_cast<std::size_t>(n));
  }
  writer.get();
  ::sigaction(SIGPIPE, &before, nullptr);
  ::close(errRead);
  int status = 0;
  if (std::chrono::steady_clock::now() >= deadline) {
    ::kill(pid, SIGKILL);
  }
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

TEST(CsvProgress, TheProgramShowsTheLineOnATerminalAlone) {
  const std::string csv = manyRows().substr(0, 2'500'000) + "last,row,2024\r\n";
  const std::size_t rows = static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n'));
  const std::string added = std::to_string(rows) + " records added to dBase/Kestrelbook.txt\n";
  for (const bool terminal : {true, false}) {
    TempDir folder;
    const auto [status, err] = importTrickled(folder, csv, terminal);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(readFileBytes(folder.file("out.txt")), added);
    if (!terminal) {
      EXPECT_EQ(err, "");
      continue;
    }
    // A pipe's size is not known: bytes and records alone, then the line erased.
    EXPECT_TRUE(err.starts_with("\rImporting /dev/stdin: ")) << err;
    EXPECT_NE(err.find(" records\x1b[K"), std::string::npos) << err;
    EXPECT_EQ(err.find(" of "), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with("\x1b[K\r\x1b[K")) << err;
    const std::string last = err.substr(err.rfind("\rImporting"));
    EXPECT_EQ(last.find(": 0 "), std::string::npos) << last;
    EXPECT_EQ(last.find(", 0 records"), std::string::npos) << last;
  }
}

}  // namespace
}  // namespace kestrel::csv
