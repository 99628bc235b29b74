// kestrelbook-csv export to what is not a regular file: a FIFO that a reader
// drains and a pseudo-terminal are written where they are and stay the same
// nodes; a symbolic link to a file stays a link, its target replaced. And an
// import from a FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "store/record_file.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"
#include "tools/csv_commands.h"

namespace kestrel::csv {
namespace {

// Some 300 kB of CSV: more than a pipe or a terminal holds unread.
std::vector<Record> someRecords() {
  std::vector<Record> records;
  for (int i = 0; i < 5000; ++i) {
    records.push_back({"record " + std::to_string(i), "a, \"quoted\" field", "", "x", "y", "z"});
  }
  return records;
}

// A book of someRecords() and the CSV its export to standard output gives.
struct Book {
  TempDir folder;
  std::string csv;
  Book() {
    writeFileBytes(recordFilePath(folder.path()), formatRecords(someRecords()));
    Output output;
    EXPECT_EQ(runTool({"export"}, systemFileSystem(), folder.path(), output), kDone);
    csv = output.out;
  }
  int exportTo(const std::string& path, Output& output) {
    return runTool({"export", path}, systemFileSystem(), folder.path(), output);
  }
};

// Reads the descriptor until it ends or has given size bytes.
std::string drain(int fd, std::size_t size) {
  std::string got;
  char buffer[4096];
  while (got.size() < size) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

struct stat nodeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(CsvExportTargets, AFifoIsWrittenWhereItIsForItsReader) {
  Book book;
  const std::string fifo = book.folder.file("rows.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct stat before = nodeOf(fifo);
  // A writer of the test's own lets the reader open the FIFO at once, and,
  // when it closes, lets the reader see the end even if the export never
  // opened the FIFO.
  const int keeper = ::open(fifo.c_str(), O_RDWR);
  const int in = ::open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  std::future<std::string> reader =
      std::async(std::launch::async, [&] { return drain(in, book.csv.size()); });
  Output output;
  EXPECT_EQ(book.exportTo(fifo, output), kDone) << output.err;
  EXPECT_EQ(reader.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ::close(keeper);
  EXPECT_EQ(reader.get(), book.csv);
  char more;
  EXPECT_EQ(::read(in, &more, 1), 0);  // and nothing after it
  ::close(in);
  const struct stat after = nodeOf(fifo);
  EXPECT_TRUE(S_ISFIFO(after.st_mode));
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(folderContents(book.folder.path()), (std::vector<std::string>{"dBase", "rows.fifo"}));
}

TEST(CsvExportTargets, ATerminalIsWrittenWhereItIs) {
  Book book;
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Bytes pass unchanged, CR LF included.
  termios modes{};
  ::tcgetattr(slave, &modes);
  ::cfmakeraw(&modes);
  ::tcsetattr(slave, TCSANOW, &modes);
  const std::string terminal = ::ttyname(slave);
  const struct stat before = nodeOf(terminal);
  std::future<std::string> reader =
      std::async(std::launch::async, [&] { return drain(master, book.csv.size()); });
  Output output;
  EXPECT_EQ(book.exportTo(terminal, output), kDone) << output.err;
  EXPECT_EQ(reader.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ::close(slave);  // the reader sees the end then, had the export written nothing
  EXPECT_EQ(reader.get(), book.csv);
  const struct stat after = nodeOf(terminal);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_ino, before.st_ino);
  ::close(master);
}

TEST(CsvExportTargets, ALinkToAFileStaysALink) {
  Book book;
  const std::string target = book.folder.file("real.csv");
  const std::string link = book.folder.file("link.csv");
  const std::string dangling = book.folder.file("later.csv");
  writeFileBytes(target, "old");
  ASSERT_EQ(::symlink("real.csv", link.c_str()), 0);
  ASSERT_EQ(::symlink("made.csv", dangling.c_str()), 0);
  Output output;
  EXPECT_EQ(book.exportTo(link, output), kDone) << output.err;
  EXPECT_EQ(book.exportTo(dangling, output), kDone) << output.err;
  EXPECT_TRUE(S_ISLNK(nodeOf(link).st_mode));
  EXPECT_TRUE(S_ISLNK(nodeOf(dangling).st_mode));
  EXPECT_EQ(readFileBytes(target), book.csv);
  EXPECT_EQ(readFileBytes(book.folder.file("made.csv")), book.csv);
  EXPECT_EQ(folderContents(book.folder.path()),
            (std::vector<std::string>{"dBase", "later.csv", "link.csv", "made.csv", "real.csv"}));
}

// Another program rewrites the book in place, as cp does (the same file cut
// short and written anew), while the export waits on its reader: what the
// reader got may be of two versions, so the export must say it failed.
TEST(CsvExportTargets, ABookRewrittenInPlaceWhileTheExportWaitsIsRefused) {
  // Some 12 MB: more than the export reads ahead of what its reader takes.
  std::vector<Record> records;
  for (int i = 0; i < 200000; ++i) {
    records.push_back({"record " + std::to_string(i), "a, \"quoted\" field", "x", "y"});
  }
  TempDir folder;
  const std::string book = recordFilePath(folder.path());
  writeFileBytes(book, formatRecords(records));
  for (Record& record : records) {
    record[2] = "X";  // another version of the same size
  }
  const std::string other = formatRecords(records);
  const std::string fifo = folder.file("rows.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int keeper = ::open(fifo.c_str(), O_RDWR);  // the reader sees no end before the export's
  const int in = ::open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  Output output;
  std::future<int> exported = std::async(std::launch::async, [&] {
    return runTool({"export", fifo}, systemFileSystem(), folder.path(), output);
  });
  // The export has begun its rows and waits for the reader.
  EXPECT_FALSE(drain(in, 1 << 16).empty());
  std::ofstream(book, std::ios::binary | std::ios::trunc) << other;
  std::future<std::string> rest = std::async(std::launch::async, [&] { return drain(in, ~0u); });
  ASSERT_EQ(exported.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ::close(keeper);
  rest.get();
  ::close(in);
  EXPECT_EQ(exported.get(), kFailed);
  EXPECT_NE(output.err.find("changed while it was read; export again"), std::string::npos)
      << output.err;
  EXPECT_EQ(readFileBytes(book), other);
}

// An import from a FIFO, as a shell's process substitution gives one: the
// writer's rows are read whole and become the same record file.
TEST(CsvImportSources, AFifoIsReadToItsEnd) {
  Book book;
  TempDir into;
  std::filesystem::create_directory(into.file("dBase"));
  const std::string fifo = into.file("rows.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::future<void> writer = std::async(std::launch::async, [&] {
    const int out = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(out, 0);
    for (std::size_t at = 0; at < book.csv.size();) {
      const ssize_t n = ::write(out, book.csv.data() + at, book.csv.size() - at);
      ASSERT_GT(n, 0);
      at += static_cast<std::size_t>(n);
    }
    ::close(out);
  });
  Output output;
  EXPECT_EQ(runTool({"import", fifo}, systemFileSystem(), into.path(), output), kDone)
      << output.err;
  writer.get();
  EXPECT_EQ(readFileBytes(recordFilePath(into.path())),
            readFileBytes(recordFilePath(book.folder.path())));
}

}  // namespace
}  // namespace kestrel::csv
