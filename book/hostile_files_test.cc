// A working folder that someone else may write, on the real file system:
// another user's symbolic link at the record file, the configuration file
// or a kept-version name, dangling or not, put there before the start or
// between two saves, leads nothing outside the folder; a FIFO, a folder or
// a pseudo-terminal at either file's name is neither read nor replaced,
// nothing waits for it, and every record typed stays in memory until a
// save can write it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "book/book.h"
#include "store/record_file.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const std::string kOldRecords = "old\r\n\xC2\xAD\r\n";
const std::string kSecret = "the other user's secret\n";

// Everything in a folder, recursively: each path with its mode and its
// content (a link's target), to see that nothing in it changed.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info;
    lstat(entry.path().c_str(), &info);
    std::string content = std::to_string(info.st_mode) + ":" + std::to_string(info.st_uid) + ":";
    if (S_ISLNK(info.st_mode)) {
      content += fs::read_symlink(entry.path()).string();
    } else if (S_ISREG(info.st_mode)) {
      content += readFileBytes(entry.path());
    }
    found[entry.path().string()] = content;
  }
  return found;
}

// Whether any regular file in the folder holds the secret.
bool holdsSecret(const std::string& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && !entry.is_symlink() &&
        readFileBytes(entry.path()).find(kSecret) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A working folder with a record file and a configuration file, and a
// folder outside it with a private file, a name where nothing is, and what
// looks like a stale temporary file beside both.
struct Folders {
  TempDir book;
  TempDir outside{false};
  std::string secret = outside.file("secret.txt");
  std::string absent = outside.file("absent.txt");
  Folders() {
    writeFileBytes(book.file("dBase/Kestrelbook.txt"), kOldRecords);
    writeFileBytes(book.file("Kestrelbook.cfg"), "[columns]\r\nname\r\n");
    writeFileBytes(secret, kSecret);
    chmod(secret.c_str(), 0600);
    writeFileBytes(secret + ".new-1-2", "not ours");
    writeFileBytes(absent + ".new-1-2", "not ours");
  }
  // Puts a symbolic link to target at the name, which owner owns.
  void plantLink(const std::string& name, const std::string& target, uid_t owner) {
    const std::string path = book.file(name);
    fs::remove(path);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    ASSERT_EQ(lchown(path.c_str(), owner, owner), 0);
  }
};

// The names a link may be put at, and whether a save that meets it there
// must fail (a kept-version name is only ever written beside it).
struct LinkName {
  const char* name;
  bool refused;
};
const LinkName kLinkNames[] = {
    {"dBase/Kestrelbook.txt", true},
    {"Kestrelbook.cfg", true},
    {"dBase/Kestrelbook.txt.other-version-1", false},
};

TEST(HostileFiles, AnotherUsersLinkLeadsNothingOutsideTheFolder) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a link to another user";
  }
  for (const LinkName& at : kLinkNames) {
    for (const bool dangling : {false, true}) {
      for (const bool beforeStart : {true, false}) {
        SCOPED_TRACE(std::string(at.name) + (dangling ? ", dangling" : ", to a file") +
                     (beforeStart ? ", before the start" : ", between two saves"));
        Folders folders;
        const std::string target = dangling ? folders.absent : folders.secret;
        const auto outsideBefore = snapshot(folders.outside.path());
        if (beforeStart) {
          folders.plantLink(at.name, target, kNobody);
        }
        Book book(systemFileSystem(), folders.book.path());
        ASSERT_TRUE(book.lock().ok());
        const Status files = book.checkFiles();
        if (beforeStart && at.refused) {
          // The program ends here; nothing was read through the link.
          EXPECT_EQ(files.description(),
                    folders.book.file(at.name) +
                        ": a symbolic link of another user's, which is not followed");
        } else {
          ASSERT_TRUE(files.ok()) << files.description();
          ASSERT_TRUE(book.readConfiguration().ok());
          ASSERT_TRUE(book.loadRecords().ok());
          book.records.append({"typed"});
          ASSERT_TRUE(book.saveRecords().ok());
          if (!beforeStart) {
            folders.plantLink(at.name, target, kNobody);
          }
          // Another program's version of the record file, to be kept
          // beside it, where the link waits.
          if (!at.refused) {
            writeFileBytes(folders.book.file("dBase/Kestrelbook.txt.tmp"), kOldRecords);
            fs::rename(folders.book.file("dBase/Kestrelbook.txt.tmp"),
                       folders.book.file("dBase/Kestrelbook.txt"));
          }
          book.records.append({"typed too"});
          book.config.specialCharacters[0xC4] = 228;
          const bool recordsRefused = at.refused && at.name[0] == 'd';
          const bool configRefused = at.refused && at.name[0] == 'K';
          const Status records = book.saveRecords();
          EXPECT_EQ(records.ok(), !recordsRefused) << records.description();
          EXPECT_FALSE(records.isIoError());
          const Status config = book.saveConfiguration();
          EXPECT_EQ(config.ok(), !configRefused) << config.description();
          EXPECT_FALSE(config.isIoError());
          EXPECT_EQ(book.records.size(), 3u);
        }
        EXPECT_EQ(snapshot(folders.outside.path()), outsideBefore);
        EXPECT_FALSE(holdsSecret(folders.book.path()));
      }
    }
  }
}

// The user's own link, and one that the owner of the folder holding it
// made, lead the save to their target, and stay links.
TEST(HostileFiles, OwnLinkAndFolderOwnersLinkAreFollowed) {
  for (const bool folderOwners : {false, true}) {
    SCOPED_TRACE(folderOwners ? "the folder owner's link" : "the user's own link");
    if (folderOwners && geteuid() != 0) {
      GTEST_SKIP() << "needs root to give a folder and a link to another user";
    }
    Folders folders;
    const uid_t owner = folderOwners ? kNobody : geteuid();
    if (folderOwners) {
      ASSERT_EQ(chown(folders.book.file("dBase").c_str(), kNobody, kNobody), 0);
    }
    writeFileBytes(folders.outside.file("records.txt"), kOldRecords);
    folders.plantLink("dBase/Kestrelbook.txt", folders.outside.file("records.txt"), owner);
    Book book(systemFileSystem(), folders.book.path());
    ASSERT_TRUE(book.lock().ok());
    ASSERT_TRUE(book.checkFiles().ok());
    ASSERT_TRUE(book.readConfiguration().ok());
    ASSERT_TRUE(book.loadRecords().ok());
    book.records.append({"typed"});
    ASSERT_TRUE(book.saveRecords().ok());
    EXPECT_EQ(readFileBytes(folders.outside.file("records.txt")),
              formatRecords({{"old"}, {"typed"}}));
    EXPECT_TRUE(fs::is_symlink(folders.book.file("dBase/Kestrelbook.txt")));
  }
}

// Makes a thing that is not a regular file at path.
using Maker = std::function<void(const std::string& path)>;

// A pseudo-terminal's device, reached through a link of the user's own: the
// test never touches a device of the system's.
struct Terminal {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  Terminal() {
    grantpt(master);
    unlockpt(master);
  }
  ~Terminal() { close(master); }
  std::string device() const { return ptsname(master); }
};

struct Kind {
  const char* name;
  const char* said;
};
const Kind kKinds[] = {
    {"FIFO", "a FIFO, not a regular file"},
    {"folder", "a folder, not a regular file"},
    {"pseudo-terminal", "a device, not a regular file"},
};

void make(const Kind& kind, const std::string& path, const Terminal& terminal) {
  fs::remove(path);
  const std::string name = kind.name;
  if (name == "FIFO") {
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
  } else if (name == "folder") {
    ASSERT_TRUE(fs::create_directory(path));
  } else {
    ASSERT_EQ(symlink(terminal.device().c_str(), path.c_str()), 0);
  }
}

// Nothing may wait: a test that blocks is ended by the alarm.
struct NoWait {
  NoWait() { alarm(20); }
  ~NoWait() { alarm(0); }
};

TEST(HostileFiles, SpecialFilesAreRefusedWithoutWaitingAndTypedRecordsStay) {
  const NoWait noWait;
  const Terminal terminal;
  for (const char* name : {"dBase/Kestrelbook.txt", "Kestrelbook.cfg"}) {
    for (const Kind& kind : kKinds) {
      for (const bool beforeStart : {true, false}) {
        SCOPED_TRACE(std::string(kind.name) + " at " + name +
                     (beforeStart ? ", before the start" : ", between two saves"));
        Folders folders;
        const std::string path = folders.book.file(name);
        const bool records = name[0] == 'd';
        if (beforeStart) {
          make(kind, path, terminal);
        }
        Book book(systemFileSystem(), folders.book.path());
        ASSERT_TRUE(book.lock().ok());
        if (beforeStart) {
          EXPECT_EQ(book.checkFiles().description(), path + ": " + kind.said);
          // Even read without the check, nothing waits or is taken for content.
          EXPECT_FALSE(records ? book.loadRecords().ok() : book.readConfiguration().ok());
          continue;
        }
        ASSERT_TRUE(book.readConfiguration().ok());
        ASSERT_TRUE(book.loadRecords().ok());
        book.records.append({"typed"});
        ASSERT_TRUE(book.saveRecords().ok());
        make(kind, path, terminal);
        book.records.append({"typed too"});
        book.config.specialCharacters[0xC4] = 228;
        const Status status = records ? book.saveRecords() : book.saveConfiguration();
        EXPECT_FALSE(status.ok());
        EXPECT_FALSE(status.isIoError()) << status.description();
        if (records) {
          EXPECT_FALSE(book.removeRecordFile().ok());
        }
        // Once the name is free again, the next save writes every record.
        fs::remove(path);
        ASSERT_TRUE(book.saveRecords().ok());
        ASSERT_TRUE(book.saveConfiguration().ok());
        EXPECT_EQ(readFileBytes(folders.book.file("dBase/Kestrelbook.txt")),
                  formatRecords({{"old"}, {"typed"}, {"typed too"}}));
      }
    }
  }
}

}  // namespace
}  // namespace kestrel
