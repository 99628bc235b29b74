// The crash-safe replacement of a file: what a save leaves on disk when
// writing fails at each step, and the removal of files.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/fatal_error.h"
#include "store/record_file.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"

namespace kestrel {
namespace {

const std::string kOld = "old\r\n\xC2\xAD\r\n";

TEST(ReplaceFileTest, ReplacesTheWholeFileAndLeavesNothingElse) {
  TempDir dir;
  writeFileBytes("dBase/file", kOld);
  EXPECT_TRUE(replaceFile(systemFileSystem(), "dBase/file", "new").ok());
  EXPECT_EQ(readFileBytes("dBase/file"), "new");
  EXPECT_TRUE(replaceFile(systemFileSystem(), "dBase/fresh", "").ok());
  EXPECT_EQ(readFileBytes("dBase/fresh"), "");
  EXPECT_EQ(folderContents("dBase"), (std::vector<std::string>{"file", "fresh"}));
}

TEST(ReplaceFileTest, FailurePartWayLeavesTheOldFileByteIdentical) {
  for (Fault fault : {Fault::kAppend, Fault::kSync, Fault::kClose, Fault::kRename}) {
    SCOPED_TRACE(static_cast<int>(fault));
    TempDir dir;
    writeFileBytes("dBase/Kestrelbook.txt", kOld);
    FaultyFileSystem files(fault);
    TestProgram test(files);
    test.program.records = {{"new", "record"}};
    try {
      saveRecords(test.program);
      ADD_FAILURE() << "the failure was not reported";
    } catch (const FatalError& error) {
      EXPECT_STREQ(error.what(), "unable to write to stream");
    }
    EXPECT_EQ(readFileBytes("dBase/Kestrelbook.txt"), kOld);
    EXPECT_EQ(folderContents("dBase"), std::vector<std::string>{"Kestrelbook.txt"});
  }
}

TEST(ReplaceFileTest, FolderSyncFailureIsReported) {
  TempDir dir;
  FaultyFileSystem files(Fault::kSyncFolder);
  EXPECT_TRUE(replaceFile(files, "dBase/file", "new").isIoError());
}

TEST(ReplaceFileTest, FileThatCannotBeCreatedWritesNothing) {
  TempDir dir;
  writeFileBytes("Kestrelbook.cfg", "[columns]\r\nname\r\n");
  FaultyFileSystem files(Fault::kCreate);
  TestProgram test(files);
  EXPECT_EQ(replaceFile(files, "Kestrelbook.cfg", "new").code(), Status::Code::kFailed);
  saveConfiguration(test.program);
  EXPECT_EQ(test.console.transcript(), kMargin + "Cannot create or open file!\n");
  EXPECT_EQ(readFileBytes("Kestrelbook.cfg"), "[columns]\r\nname\r\n");
}

TEST(RemoveFileTest, MissingFileIsGoneAlreadyAndAFolderIsRefused) {
  TempDir dir;
  writeFileBytes("dBase/file", kOld);
  EXPECT_TRUE(systemFileSystem().remove("dBase/file").ok());
  EXPECT_FALSE(pathExists("dBase/file"));
  EXPECT_TRUE(systemFileSystem().remove("dBase/file").ok());
  std::filesystem::create_directory("dBase/folder");
  const Status refused = systemFileSystem().remove("dBase/folder");
  EXPECT_EQ(refused.code(), Status::Code::kFailed);
  EXPECT_NE(refused.description(), "");
}

TEST(RemoveFileTest, RecordFileRemovalFailureNamesThePath) {
  TempDir dir;
  TestProgram test;
  std::filesystem::create_directory("dBase/Kestrelbook.txt");
  try {
    removeRecordFile(test.program);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    const std::string message = error.what();
    EXPECT_TRUE(message.starts_with(recordFilePath() + ": ")) << message;
    EXPECT_GT(message.size(), recordFilePath().size() + 2);
    EXPECT_NE(message.back(), '\n');
  }
}

}  // namespace
}  // namespace kestrel
