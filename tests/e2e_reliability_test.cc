// The real program where a user's world goes wrong: a second copy in the same
// folder, a killed copy, the leftovers of crashed saves, private files,
// symbolic links, a full disk and a folder the user may not write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "testing/pty_session.h"
#include "testing/small_book.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

const std::string kRecordFile = "dBase/Kestrelbook.txt";
const std::string kConfig = "[columns]\r\nname\r\ncity\r\n";
const std::string kLockMessage =
    "Error: another copy of Kestrelbook is using this folder; end that copy first, or start this "
    "one in another folder\n";
const std::vector<Record> kOne = {{"Ann", "Oslo"}};
const std::vector<Record> kTwo = {{"Ann", "Oslo"}, {"Cy", "Nice"}};

// A folder with the two-column configuration, one record and the lines of a
// new record waiting in input.txt.
void prepareFolder(const TempDir& dir) {
  writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
  writeFileBytes(dir.file(kRecordFile), formatRecords(kOne));
  writeFileBytes(dir.file("input.txt"), "Cy\r\nNice\r\n");
}

// The program run in the folder on a terminal that passes bytes unchanged,
// standard input from stdinPath or else the folder's input.txt.
PtyOptions exactTerminal(const TempDir& dir, const std::string& stdinPath = "") {
  return exactTerminalIn(dir.path(), stdinPath.empty() ? dir.file("input.txt") : stdinPath);
}

// Inserts the waiting record, sees the count go up and leaves.
void insertAndLeave(PtySession& session) {
  ASSERT_TRUE(session.readUntil("Total number of records: 1.")) << session.output();
  session.send("1");
  ASSERT_TRUE(session.readUntil("Total number of records: 2.")) << session.output();
  session.send("x");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0));
}

TEST(EndToEndReliability, SecondCopyInTheSameFolderIsRefusedAndTheFirstSaves) {
  TempDir dir;
  prepareFolder(dir);
  writeFileBytes(dir.file("dBase/Kestrelbook.txt.new-1-0"), "a save of the first copy");
  PtySession first(exactTerminal(dir));
  ASSERT_TRUE(first.readUntil("Total number of records: 1.")) << first.output();
  {
    PtySession second(exactTerminal(dir, "/dev/null"));
    EXPECT_EQ(second.waitForExit(), Ending::exited(1));
    EXPECT_EQ(second.output(), kLockMessage);
  }
  EXPECT_EQ(readFileBytes(dir.file("Kestrelbook.cfg")), kConfig);
  first.send("1");
  ASSERT_TRUE(first.readUntil("Total number of records: 2.")) << first.output();
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(kTwo));
  first.send("x");
  EXPECT_EQ(first.waitForExit(), Ending::exited(0));
}

TEST(EndToEndReliability, CopyKilledWhileHoldingTheFolderLeavesNoLockBehind) {
  TempDir dir;
  prepareFolder(dir);
  {
    PtySession killed(exactTerminal(dir));
    ASSERT_TRUE(killed.readUntil("Total number of records: 1.")) << killed.output();
    killed.kill(SIGKILL);
    EXPECT_EQ(killed.waitForExit(), Ending::signalled(SIGKILL));
  }
  PtySession next(exactTerminal(dir));
  insertAndLeave(next);
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(kTwo));
}

// The record file is a link into another folder: the leftovers beside the
// link and beside its target go, a name merely like theirs stays.
TEST(EndToEndReliability, StaleTemporariesGoAtTheNextStartOthersStay) {
  TempDir dir;
  prepareFolder(dir);
  fs::create_directory(dir.file("synced"));
  fs::rename(dir.file(kRecordFile), dir.file("synced/book.txt"));
  fs::create_symlink("../synced/book.txt", dir.file(kRecordFile));
  const std::vector<std::string> stale = {"dBase/Kestrelbook.txt.new-4242-0",
                                          "synced/book.txt.new-4242-1", "Kestrelbook.cfg.new-17-3"};
  const std::vector<std::string> kept = {"dBase/Kestrelbook.txt.new-4242-0~",
                                         "dBase/Kestrelbook.txt.new-x-1", "Kestrelbook.cfg.new-17",
                                         "synced/other.txt.new-1-1"};
  for (const auto& name : stale) {
    writeFileBytes(dir.file(name), "half a save");
  }
  for (const auto& name : kept) {
    writeFileBytes(dir.file(name), "keep");
  }
  PtySession session(exactTerminal(dir));
  ASSERT_TRUE(session.readUntil("Total number of records: 1.")) << session.output();
  for (const auto& name : stale) {
    EXPECT_FALSE(pathExists(dir.file(name))) << name;
  }
  for (const auto& name : kept) {
    EXPECT_EQ(readFileBytes(dir.file(name)), "keep") << name;
  }
  session.send("x");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0));
}

TEST(EndToEndReliability, PrivateAndGroupModesSurviveASave) {
  const bool root = geteuid() == 0;
  for (const mode_t mode : {0600, 0640}) {
    SCOPED_TRACE(testing::Message() << "mode " << std::oct << mode);
    TempDir dir;
    prepareFolder(dir);
    ASSERT_EQ(chmod(dir.file(kRecordFile).c_str(), mode), 0);
    if (root) {
      ASSERT_EQ(chown(dir.file(kRecordFile).c_str(), 65534, 65534), 0);  // nobody, nogroup
    }
    PtySession session(exactTerminal(dir));
    insertAndLeave(session);
    EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(kTwo));
    struct stat info;
    ASSERT_EQ(stat(dir.file(kRecordFile).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(info.st_uid, 65534u);
      EXPECT_EQ(info.st_gid, 65534u);
    }
  }
}

TEST(EndToEndReliability, SaveThroughASymbolicLinkUpdatesItsTarget) {
  TempDir dir;
  prepareFolder(dir);
  fs::create_directory(dir.file("synced"));
  fs::rename(dir.file(kRecordFile), dir.file("synced/book.txt"));
  fs::create_symlink(dir.file("synced/book.txt"), dir.file(kRecordFile));
  PtySession session(exactTerminal(dir));
  insertAndLeave(session);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file(kRecordFile))));
  EXPECT_EQ(readFileBytes(dir.file("synced/book.txt")), formatRecords(kTwo));
  // The file before the change is kept beside the target, for an undo.
  EXPECT_EQ(folderContents(dir.file("synced")),
            (std::vector<std::string>{"book.txt", "book.txt.previous"}));
  EXPECT_EQ(folderContents(dir.file("dBase")), std::vector<std::string>{"Kestrelbook.txt"});
}

// The disk fills up while the new file is written: the program says so with
// the system's reason and goes on with the record typed in memory, which
// leaving does not lose without asking; the old file is whole and no
// temporary file is left.
void expectFullDiskKeepsTheRecord(const TempDir& dir, const PtyOptions& options,
                                  const std::string& reason) {
  const std::string old = readFileBytes(dir.file(kRecordFile));
  PtySession session(options);
  ASSERT_TRUE(session.readUntil("Total number of records: 1.")) << session.output();
  session.send("1");
  ASSERT_TRUE(session.readUntil("Total number of records: 2.")) << session.output();
  EXPECT_NE(session.output().find("Cannot create or open file!\n" + std::string(kRecordFile) +
                                  ": " + reason + "\n"),
            std::string::npos)
      << session.output();
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), old);
  EXPECT_EQ(folderContents(dir.file("dBase")), std::vector<std::string>{"Kestrelbook.txt"});
  session.send("x");
  ASSERT_TRUE(session.readUntil("leave anyway? (y/n)")) << session.output();
  session.send("y");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0));
}

TEST(EndToEndReliability, FullDiskByAFileSizeLimitKeepsTheOldFile) {
  TempDir dir;
  prepareFolder(dir);
  PtyOptions options = exactTerminal(dir);
  options.fileSizeLimit = readFileBytes(dir.file(kRecordFile)).size() + 4;
  expectFullDiskKeepsTheRecord(dir, options, "File too large");
}

TEST(EndToEndReliability, FullDiskOnASmallFileSystemKeepsTheOldFile) {
  TempDir dir;
  prepareFolder(dir);
  if (mount("tmpfs", dir.file("dBase").c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  }
  struct Unmount {
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    std::string path;
  } unmount{dir.file("dBase")};
  // A record of 40000 bytes fits once, not twice.
  writeFileBytes(dir.file(kRecordFile), formatRecords({{std::string(40000, 'a'), "Oslo"}}));
  expectFullDiskKeepsTheRecord(dir, exactTerminal(dir), "No space left on device");
}

// Root ignores permissions, so the program runs as nobody: it cannot create
// the new file in dBase, says so, keeps the record in memory and goes on.
TEST(EndToEndReliability, ReadOnlyRecordFolderForAnUnprivilegedUser) {
  if (geteuid() != 0 || !pathExists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "needs root and setpriv to run the program as nobody";
  }
  TempDir dir;
  prepareFolder(dir);
  // nobody must reach the folder and run a copy of the program in it.
  fs::copy_file(KESTRELBOOK_PROGRAM, dir.file("kestrelbook"));
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir.file("dBase").c_str(), 0555), 0);
  PtyOptions options = exactTerminal(dir);
  options.program = dir.file("kestrelbook");
  options.prefix = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  PtySession session(options);
  ASSERT_TRUE(session.readUntil("Total number of records: 1.")) << session.output();
  session.send("1");
  ASSERT_TRUE(session.readUntil("Total number of records: 2.")) << session.output();
  EXPECT_NE(session.output().find("Cannot create or open file!\n"), std::string::npos);
  // The record typed is not on the disk: leaving asks first.
  session.send("x");
  ASSERT_TRUE(session.readUntil("leave anyway? (y/n)")) << session.output();
  session.send("y");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0));
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(kOne));
  EXPECT_EQ(folderContents(dir.file("dBase")), std::vector<std::string>{"Kestrelbook.txt"});
}

}  // namespace
}  // namespace kestrel
