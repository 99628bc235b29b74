// The crash-safe replacement of a file: what a save leaves on disk when
// writing fails at each step, and the removal of files.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

// Content unlike anything the tests write, with CRLF line ends, so a byte-for-byte comparison
// shows whether the old version survived.
const std::string kOld = "old\r\n\xC2\xAD\r\n";

TEST(ReplaceFileTest, ReplacesTheWholeFileAndLeavesNothingElse) {
  TempDir dir;
  writeFileBytes(dir.file("dBase/file"), kOld);
  EXPECT_TRUE(replaceFile(systemFileSystem(), dir.file("dBase/file"), "new").ok());
  EXPECT_EQ(readFileBytes(dir.file("dBase/file")), "new");
  // A missing target is created, and empty content yields an empty file rather than a failure.
  EXPECT_TRUE(replaceFile(systemFileSystem(), dir.file("dBase/fresh"), "").ok());
  EXPECT_EQ(readFileBytes(dir.file("dBase/fresh")), "");
  // Only the two targets remain, so neither save left a temporary name behind in the folder.
  EXPECT_EQ(folderContents(dir.file("dBase")), (std::vector<std::string>{"file", "fresh"}));
}

TEST(ReplaceFileTest, FailureAfterTheNewFileWasCreatedIsAnIoErrorAndLeavesTheOldFile) {
  // Each fault strikes a step after the new file exists, and every one must come back as an I/O
  // error.
  for (Fault fault : {Fault::kAppend, Fault::kNoSpace, Fault::kSync, Fault::kClose, Fault::kRename,
                      Fault::kSyncFolder}) {
    SCOPED_TRACE(static_cast<int>(fault));
    TempDir dir;
    writeFileBytes(dir.file("dBase/file"), kOld);
    FaultyFileSystem files(fault);
    EXPECT_TRUE(replaceFile(files, dir.file("dBase/file"), "new").isIoError());
    // A failed folder sync comes after the rename: the new file is whole in place.
    EXPECT_EQ(readFileBytes(dir.file("dBase/file")), fault == Fault::kSyncFolder ? "new" : kOld);
    // Whichever step failed, only the target is left, so a failed save leaves no stray file in the
    // folder.
    EXPECT_EQ(folderContents(dir.file("dBase")), std::vector<std::string>{"file"});
  }
}

TEST(ReplaceFileTest, FileThatCannotBeCreatedIsRefusedAndWritesNothing) {
  // These faults strike before any new file is written, so the result is a plain failure with a
  // description rather than an I/O error.
  for (Fault fault : {Fault::kCreate, Fault::kPermissions, Fault::kResolveLink}) {
    SCOPED_TRACE(static_cast<int>(fault));
    TempDir dir;
    writeFileBytes(dir.file("dBase/file"), kOld);
    FaultyFileSystem files(fault);
    const Status status = replaceFile(files, dir.file("dBase/file"), "new");
    EXPECT_EQ(status.code(), Status::Code::kFailed);
    EXPECT_NE(status.description(), "");
    EXPECT_EQ(readFileBytes(dir.file("dBase/file")), kOld);
    EXPECT_EQ(folderContents(dir.file("dBase")), std::vector<std::string>{"file"});
  }
}

TEST(RemoveFileTest, MissingFileIsGoneAlreadyAndAFolderIsRefused) {
  TempDir dir;
  writeFileBytes(dir.file("dBase/file"), kOld);
  EXPECT_TRUE(systemFileSystem().remove(dir.file("dBase/file")).ok());
  EXPECT_FALSE(pathExists(dir.file("dBase/file")));
  // Removing the now missing file a second time still counts as success.
  EXPECT_TRUE(systemFileSystem().remove(dir.file("dBase/file")).ok());
  std::filesystem::create_directory(dir.file("dBase/folder"));
  // A folder is not removed; it is refused with a failure that carries a description.
  const Status refused = systemFileSystem().remove(dir.file("dBase/folder"));
  EXPECT_EQ(refused.code(), Status::Code::kFailed);
  EXPECT_NE(refused.description(), "");
}

}  // namespace
}  // namespace kestrel
