// Saves of the record file and the configuration file with each step of the
// replacement made to fail: what the user sees, what stays on disk, what stays
// in memory, and that the next save after the fault writes everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "store/record_file.h"
#include "testing/faulty_file_system.h"
#include "testing/saved_text.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"

namespace kestrel {
namespace {

// One of the two files the program saves, with a change in memory to save.
struct SavedFile {
  const char* name;
  std::string path;  // inside the working folder
  std::string oldContent;
  std::function<void(Book&)> change;                    // made in memory before the save
  std::function<void(Program&)> save;                   // the program's own save of the file
  std::function<std::string(const Program&)> expected;  // the content after a good save
};

const SavedFile kSavedFiles[] = {
    {"record file", "dBase/Kestrelbook.txt", "old\r\n\xC2\xAD\r\n",
     [](Book& book) {
       book.records = {{"Ann", "Oslo"}, {"Bob", ""}};
     },
     saveRecords, [](const Program& p) { return savedText(p.records); }},
    {"configuration file", "Kestrelbook.cfg", "[columns]\r\nname\r\n",
     [](Book& book) { book.config.specialCharacters[0xC4] = 228; }, saveConfiguration,
     [](const Program& p) { return formatConfiguration(p.config); }},
};

struct FaultCase {
  const char* name;
  Fault fault;
  // For a save broken off part-way, the system's reason, shown with the
  // file's path on a line below the ferror line; "" for a file not created.
  const char* reason;
  bool newInPlace;  // the new file is already in place when the step fails
};

const FaultCase kFaultCases[] = {
    {"create", Fault::kCreate, "", false},
    {"link resolution", Fault::kResolveLink, "", false},
    {"permission copy", Fault::kPermissions, "", false},
    {"short write", Fault::kAppend, "Input/output error", false},
    {"no space", Fault::kNoSpace, "No space left on device", false},
    {"fsync I/O error", Fault::kSync, "Input/output error", false},
    {"close", Fault::kClose, "Input/output error", false},
    {"rename", Fault::kRename, "Permission denied", false},
    {"folder sync", Fault::kSyncFolder, "Input/output error", true},
};

// No failing step ends the program: the data stay in memory, the user sees
// the ferror line (and why, for a save broken off), and the next save writes
// everything.
TEST(SaveFaultTable, EachFailingStepLeavesTheOldFileAndTheNextSaveWritesAll) {
  int injected = 0;
  for (const SavedFile& file : kSavedFiles) {
    for (const FaultCase& c : kFaultCases) {
      SCOPED_TRACE(testing::Message() << file.name << ", " << c.name);
      TempDir dir;
      const std::string path = dir.file(file.path);
      writeFileBytes(path, file.oldContent);
      const std::string folder = std::filesystem::path(path).parent_path().string();
      const std::vector<std::string> before = folderContents(folder);
      FaultyFileSystem files(c.fault);
      TestProgram test(files, dir.path());
      file.change(test.book);
      const std::vector<Record> records = test.program.records.toRecords();
      const Configuration config = test.program.config;
      file.save(test.program);
      const std::string reasonLine =
          *c.reason == '\0' ? "" : dir.file(file.path) + ": " + c.reason + "\n";
      EXPECT_EQ(test.console.transcript(), kMargin + "Cannot create or open file!\n" + reasonLine);
      ++injected;
      EXPECT_EQ(readFileBytes(path), c.newInPlace ? file.expected(test.program) : file.oldContent);
      // A save that got as far as putting its file in place kept the old
      // one as the version an undo brings back; nothing else may be left.
      const std::string previous = path + ".previous";
      const auto withoutPrevious = [&] {
        std::vector<std::string> names = folderContents(folder);
        std::erase(names, std::filesystem::path(previous).filename().string());
        return names;
      };
      EXPECT_EQ(withoutPrevious(), before) << "a temporary file was left";
      if (pathExists(previous)) {
        EXPECT_EQ(readFileBytes(previous), file.oldContent);
      }
      EXPECT_EQ(test.program.records, records);
      EXPECT_EQ(formatConfiguration(test.program.config), formatConfiguration(config));

      files.setFault(Fault::kNone);
      test.console.takeTranscript();
      file.save(test.program);
      EXPECT_EQ(test.console.transcript(), "");
      EXPECT_EQ(readFileBytes(path), file.expected(test.program));
      EXPECT_EQ(withoutPrevious(), before);
    }
  }
  EXPECT_EQ(injected, 18);
}

// A private or group-shared file stays so; the owner and group stay too when
// the process may set them (as root it may give the file to anyone).
TEST(SavePermissions, ModeOwnerAndGroupOfTheReplacedFileAreKept) {
  const bool root = geteuid() == 0;
  for (const SavedFile& file : kSavedFiles) {
    for (const std::filesystem::perms mode :
         {std::filesystem::perms(0600), std::filesystem::perms(0640), std::filesystem::perms(0604),
          std::filesystem::perms(0664)}) {
      SCOPED_TRACE(testing::Message()
                   << file.name << ", mode " << std::oct << static_cast<int>(mode));
      TempDir dir;
      const std::string path = dir.file(file.path);
      writeFileBytes(path, file.oldContent);
      std::filesystem::permissions(path, mode);
      if (root) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
      }
      TestProgram test(systemFileSystem(), dir.path());
      file.change(test.book);
      file.save(test.program);
      EXPECT_EQ(readFileBytes(path), file.expected(test.program));
      struct stat info;
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, static_cast<unsigned>(mode));
      if (root) {
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
      }
    }
  }
}

TEST(SavePermissions, NewFileGetsTheModeOfTheUmask) {
  TempDir dir;
  const mode_t previous = umask(027);
  const bool saved = replaceFile(systemFileSystem(), dir.file("dBase/Kestrelbook.txt"), "x").ok();
  umask(previous);
  ASSERT_TRUE(saved);
  struct stat info;
  ASSERT_EQ(stat(dir.file("dBase/Kestrelbook.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace kestrel
