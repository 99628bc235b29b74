// The POSIX file system's rename over a large file: the file replaced is let
// go on a thread of its own, so the descriptor held for it across the rename
// must be closed in the end, whether the rename went through or failed; a
// save that leaked one would run out of descriptors after a thousand saves.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

}  // namespace
}  // namespace kestrel
