// Start-up's hold on the working folder: the lock that keeps a second copy
// out, the removal of what crashed saves left, and saves through symbolic links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/app.h"
#include "base/fatal_error.h"
#include "store/record_file.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"

namespace kestrel {
namespace {

const std::string kConfig = "[columns]\r\nname\r\n";
const std::string kRecords = "Ann\r\n\xC2\xAD\r\n";

// Start-up must stop before it reads or writes anything: no configuration is
// made, and the temporary file, which may be the other copy's, stays.
TEST(StartUpLock, RefusedLockStopsBeforeAnythingIsTouched) {
  struct Case {
    Fault fault;
    std::string message;
  };
  const Case cases[] = {
      {Fault::kLockHeld,
       "another copy of Kestrelbook is using this folder; end that copy first, or start this one "
       "in another folder"},
      {Fault::kLockFailure,
       "cannot lock this folder against a second copy of Kestrelbook: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    writeFileBytes(dir.file("dBase/Kestrelbook.txt"), kRecords);
    writeFileBytes(dir.file("dBase/Kestrelbook.txt.new-77-0"), "half");
    FaultyFileSystem files(c.fault);
    TestProgram test(files, dir.path());
    try {
      startUp(test.program);
      ADD_FAILURE() << "start-up went on";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_EQ(test.console.transcript(), "");
    EXPECT_FALSE(pathExists(dir.file("Kestrelbook.cfg")));
    EXPECT_EQ(readFileBytes(dir.file("dBase/Kestrelbook.txt.new-77-0")), "half");
    EXPECT_TRUE(test.program.records.empty());
  }
}

// The real lock: a second start in the same folder is refused while the first
// holds it, and works once the first lets go.
TEST(StartUpLock, SecondStartInTheSameFolderIsRefusedUntilTheFirstEnds) {
  TempDir dir;
  writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
  TestProgram second(systemFileSystem(), dir.path());
  {
    // The working folder's lock lives as long as the first program's book.
    TestProgram first(systemFileSystem(), dir.path());
    startUp(first.program);
    EXPECT_THROW(startUp(second.program), FatalError);
  }
  EXPECT_NO_THROW(startUp(second.program));
}

// Only names of the program's own temporary shape go, in the folder of the
// file they belong to; a failing folder listing removes nothing and stops nothing.
TEST(StaleTemporaries, OnlyThoseOfTheProgramsOwnShapeAreRemoved) {
  const std::vector<std::string> stale = {
      "dBase/Kestrelbook.txt.new-123-0", "dBase/Kestrelbook.txt.new-1-99999",
      "Kestrelbook.cfg.new-4567-3", "elsewhere/book.txt.new-12-1"};
  const std::vector<std::string> kept = {
      "dBase/Kestrelbook.txt.new-12a-3",   "dBase/Kestrelbook.txt.new-12-",
      "dBase/Kestrelbook.txt.new--4",      "dBase/Kestrelbook.txt.new-12",
      "dBase/Kestrelbook.txt.new-1-2.bak", "dBase/Kestrelbook.txt.old-1-2",
      "dBase/Other.txt.new-1-2",           "dBase/Kestrelbook.cfg.new-1-2",
      "Kestrelbook.txt.new-1-2",           "elsewhere/Kestrelbook.txt.new-1-2",
      "elsewhere/book.txt.new-x-1"};
  for (const Fault fault : {Fault::kNone, Fault::kListFolder}) {
    SCOPED_TRACE(fault == Fault::kNone ? "folders readable" : "folders unreadable");
    TempDir dir;
    std::filesystem::create_directory(dir.file("elsewhere"));
    writeFileBytes(dir.file("elsewhere/book.txt"), kRecords);
    std::filesystem::create_symlink("../elsewhere/book.txt", dir.file("dBase/Kestrelbook.txt"));
    writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
    for (const auto& name : stale) {
      writeFileBytes(dir.file(name), "part");
    }
    for (const auto& name : kept) {
      writeFileBytes(dir.file(name), "keep");
    }
    FaultyFileSystem files(fault);
    TestProgram test(files, dir.path());
    startUp(test.program);
    EXPECT_EQ(test.program.records, (std::vector<Record>{{"Ann"}}));
    for (const auto& name : stale) {
      EXPECT_EQ(pathExists(dir.file(name)), fault != Fault::kNone) << name;
    }
    for (const auto& name : kept) {
      EXPECT_EQ(readFileBytes(dir.file(name)), "keep") << name;
    }
  }
}

bool isLink(const std::string& path) {
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path));
}

// Whatever the chain of links, the save lands in the final target, written
// beside it, and every link stays as it was.
TEST(SaveThroughLinks, TheTargetIsReplacedAndTheLinksStay) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link path, what it points to
    std::string target;
  };
  const std::string absolute = "/ABS/";  // replaced by the test folder
  const Case cases[] = {
      {"relative", {{"dBase/Kestrelbook.txt", "../elsewhere/book.txt"}}, "elsewhere/book.txt"},
      {"absolute",
       {{"dBase/Kestrelbook.txt", absolute + "elsewhere/book.txt"}},
       "elsewhere/book.txt"},
      {"chain",
       {{"dBase/Kestrelbook.txt", "link2"}, {"dBase/link2", "../elsewhere/book.txt"}},
       "elsewhere/book.txt"},
      {"dangling", {{"dBase/Kestrelbook.txt", "../elsewhere/new.txt"}}, "elsewhere/new.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directory(dir.file("elsewhere"));
    writeFileBytes(dir.file("elsewhere/book.txt"), kRecords);
    for (auto [link, to] : c.links) {
      if (to.starts_with(absolute)) {
        to = dir.file(to.substr(absolute.size()));
      }
      std::filesystem::create_symlink(to, dir.file(link));
    }
    TestProgram test(systemFileSystem(), dir.path());
    test.book.records = {{"Bob"}};
    saveRecords(test.program);
    EXPECT_EQ(test.console.transcript(), "");
    EXPECT_EQ(readFileBytes(dir.file(c.target)), formatRecords({{"Bob"}}));
    for (const auto& [link, to] : c.links) {
      EXPECT_TRUE(isLink(dir.file(link))) << link;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("dBase")), {}),
              static_cast<long>(c.links.size()));
    // Beside the target, the file it replaced is kept for an undo.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("elsewhere")), {}), 2);
    if (c.target == "elsewhere/book.txt") {
      EXPECT_EQ(readFileBytes(dir.file("elsewhere/book.txt.previous")), kRecords);
    }
  }
}

TEST(SaveThroughLinks, LoopOfLinksIsAFileThatCannotBeOpened) {
  TempDir dir;
  std::filesystem::create_symlink("loop", dir.file("dBase/Kestrelbook.txt"));
  std::filesystem::create_symlink("Kestrelbook.txt", dir.file("dBase/loop"));
  TestProgram test(systemFileSystem(), dir.path());
  test.book.records = {{"Bob"}};
  saveRecords(test.program);
  EXPECT_EQ(test.console.transcript(), kMargin + "Cannot create or open file!\n");
  EXPECT_TRUE(isLink(dir.file("dBase/Kestrelbook.txt")));
  EXPECT_TRUE(isLink(dir.file("dBase/loop")));
}

}  // namespace
}  // namespace kestrel
