// Replacing a file that another program holds open for reading, as a virus
// scanner or an indexer does for a moment. On Windows such a file cannot be
// replaced while it is open, so the save must wait a little and try again; on
// POSIX systems the replace goes through at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"

namespace kestrel {
namespace {

const std::string kOld = "old\r\n\xC2\xAD\r\n";
const std::string kNew = "new\r\n\xC2\xAD\r\n";

// The names in the folder, so that a left-over file shows.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

const std::vector<std::string> kRecordFileAlone = {"Kestrelbook.txt"};

// Holds the file open in another thread from the moment this returns until
// the time has passed.
std::future<void> holdOpen(const std::string& path, std::chrono::milliseconds time) {
  std::promise<void> opened;
  std::future<void> isOpen = opened.get_future();
  std::future<void> done =
      std::async(std::launch::async, [path, time, opened = std::move(opened)]() mutable {
        std::ifstream reader(path, std::ios::binary);
        opened.set_value();
        std::this_thread::sleep_for(time);
      });
  isOpen.wait();
  return done;
}

TEST(ReplaceHeldFileTest, FileHeldOpenForAMomentIsReplacedAfterAWait) {
  TempDir dir;
  writeFileBytes(recordFilePath(dir.path()), kOld);
  std::future<void> reader = holdOpen(recordFilePath(dir.path()), std::chrono::milliseconds(150));
  EXPECT_TRUE(replaceFile(systemFileSystem(), recordFilePath(dir.path()), kNew).ok());
  reader.wait();
  EXPECT_EQ(readFileBytes(recordFilePath(dir.path())), kNew);
  EXPECT_EQ(filesIn(dir.file("dBase")), kRecordFileAlone);
}

// However long the other program holds on, the save either goes through or
// fails with the old file whole and nothing left beside it.
TEST(ReplaceHeldFileTest, FileHeldOpenThroughoutIsReplacedOrLeftWhole) {
  TempDir dir;
  writeFileBytes(recordFilePath(dir.path()), kOld);
  std::future<void> reader = holdOpen(recordFilePath(dir.path()), std::chrono::milliseconds(1000));
  const Status status = replaceFile(systemFileSystem(), recordFilePath(dir.path()), kNew);
  const bool replaced = status.ok();
  // A failure comes once the new file was written: a failed write, never a refusal.
  EXPECT_TRUE(replaced || status.isIoError()) << status.description();
  reader.wait();
  EXPECT_EQ(readFileBytes(recordFilePath(dir.path())), replaced ? kNew : kOld);
  EXPECT_EQ(filesIn(dir.file("dBase")), kRecordFileAlone);
}

}  // namespace
}  // namespace kestrel
