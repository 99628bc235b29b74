// The POSIX file system's rename over a large file: the file replaced is let
// go on a thread of its own, so the descriptor held for it across the rename
// must be closed in the end, whether the rename went through or failed; a
// save that leaked one would run out of descriptors after a thousand saves.
// And a FIFO opened as a stream: read as its bytes come, not held whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/file_system.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

// The descriptors this process has open.
int openDescriptors() {
  int count = 0;
  for (int fd = 0; fd < 4096; ++fd) {
    count += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
  }
  return count;
}

// Waits up to two seconds for the open descriptors to come back to count.
bool descriptorsComeBackTo(int count) {
  for (int i = 0; i < 200 && openDescriptors() != count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return openDescriptors() == count;
}

// More than the size from which a replaced file is let go aside.
const std::string kLargeText(std::size_t{9} << 20, 'x');

TEST(PosixRenameTest, LargeFileReplacedIsLetGoAndNoDescriptorIsLeft) {
  TempDir dir;
  const std::string target = dir.file("large.txt");
  const std::string fresh = dir.file("fresh.txt");
  writeFileBytes(target, kLargeText);
  writeFileBytes(fresh, "new\r\n");
  const int before = openDescriptors();
  ASSERT_TRUE(systemFileSystem().rename(fresh, target).ok());
  EXPECT_EQ(readFileBytes(target), "new\r\n");
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_TRUE(descriptorsComeBackTo(before));
}

TEST(PosixRenameTest, FailedRenameOverALargeFileLeavesItAndNoDescriptor) {
  TempDir dir;
  const std::string target = dir.file("large.txt");
  writeFileBytes(target, kLargeText);
  const int before = openDescriptors();
  EXPECT_FALSE(systemFileSystem().rename(dir.file("missing.txt"), target).ok());
  EXPECT_EQ(openDescriptors(), before);  // closed at once, not aside
  EXPECT_EQ(std::filesystem::file_size(target), kLargeText.size());
}

// A writer that has written the first bytes and keeps the FIFO open, as a
// program still making its output does: the stream gives those bytes now,
// where a reading of the whole would wait for the writer's end.
TEST(PosixStreamTest, AFifoIsReadAsItsBytesCome) {
  TempDir dir;
  const std::string fifo = dir.file("rows.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int writer = ::open(fifo.c_str(), O_RDWR);  // so that the open for reading never waits
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "a,b\r\n", 5), 5);
  std::future<std::string> first = std::async(std::launch::async, [&] {
    std::unique_ptr<ReadableFile> file;
    if (!systemFileSystem().openStream(fifo, file).ok()) {
      return std::string("not opened");
    }
    char bytes[5];
    std::size_t got = 0;
    if (!file->readAt(0, bytes, sizeof bytes, got).ok() || file->identity().size != 0) {
      return std::string("not read as a stream");
    }
    // Another place than where the last read ended cannot be read.
    std::size_t none = 0;
    if (file->readAt(0, bytes, 1, none).ok()) {
      return std::string("read again from its start");
    }
    return std::string(bytes, got);
  });
  const bool inTime = first.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  ::close(writer);  // lets a reading of the whole end, had the test failed
  ASSERT_TRUE(inTime) << "the stream waited for the writer's end";
  EXPECT_EQ(first.get(), "a,b\r\n");
}

TEST(PosixStreamTest, ARegularFileIsOpenedAsForAnyReading) {
  TempDir dir;
  writeFileBytes(dir.file("book.csv"), "a,b\r\n");
  std::unique_ptr<ReadableFile> file;
  ASSERT_TRUE(systemFileSystem().openStream(dir.file("book.csv"), file).ok());
  EXPECT_EQ(file->identity().size, 5u);
  char byte = 0;
  std::size_t got = 0;
  ASSERT_TRUE(file->readAt(2, &byte, 1, got).ok());
  EXPECT_EQ(std::string(&byte, got), "b");
}

}  // namespace
}  // namespace kestrel
