// A private book stays private: every file that the program, the CSV tool
// and an undo create in the book's folder is its owner's alone from its
// creation on and has its final mode before its first byte, and the
// version kept for an undo is never readable by more people than the book.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/undo.h"
#include "platform/file_system_wrapper.h"
#include "store/record_file.h"
#include "testing/faulty_file_system.h"
#include "testing/script_console.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"
#include "tools/csv_tool.h"

namespace kestrel {
namespace {

const std::string kConfig = "[columns]\r\nname\r\ncity\r\n";
const std::vector<Record> kAnn = {{"Ann", "Oslo"}};
const std::vector<Record> kAnnCy = {{"Ann", "Oslo"}, {"Cy", "Nice"}};

unsigned modeOf(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The real file system (through another, where given), noting of each file
// it creates the mode it has when created and whenever bytes are written.
class ModeWatch : public FileSystemWrapper {
 public:
  struct Made {
    std::string path;
    unsigned created = 0;
    std::set<unsigned> written;
  };

  explicit ModeWatch(FileSystem& files) : FileSystemWrapper(files) {}
  const std::deque<Made>& made() const { return made_; }

  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override {
    std::unique_ptr<WritableFile> real;
    const Status status = FileSystemWrapper::createTemporary(target, real);
    if (status.ok()) {
      made_.push_back(Made{real->path(), modeOf(real->path()), {}});
      file = std::make_unique<Watched>(std::move(real), made_.back().written);
    }
    return status;
  }

 private:
  class Watched : public WritableFile {
   public:
    Watched(std::unique_ptr<WritableFile> file, std::set<unsigned>& written)
        : file_(std::move(file)), written_(written) {}
    const std::string& path() const override { return file_->path(); }
    Status keepPermissionsOf(const std::string& original) override {
      return file_->keepPermissionsOf(original);
    }
    Status append(std::string_view data) override {
      written_.insert(modeOf(path()));
      return file_->append(data);
    }
    Status appendPieces(const std::vector<std::string_view>& pieces) override {
      written_.insert(modeOf(path()));
      return file_->appendPieces(pieces);
    }
    Status sync() override { return file_->sync(); }
    Status close() override { return file_->close(); }

   private:
    std::unique_ptr<WritableFile> file_;
    std::set<unsigned>& written_;
  };

  std::deque<Made> made_;  // each file's own notes stay where they are as more come
};

// A run of the program in the folder: start-up, the keys and lines typed.
void session(FileSystem& files, const TempDir& dir, const std::string& keys,
             const std::vector<std::string>& lines) {
  ScriptConsole console(keys, lines);
  Book book(files, dir.path());
  Program program(console, book);
  runProgram(program);
  EXPECT_EQ(console.keysLeft() + console.linesLeft(), 0u) << console.transcript();
}

void csvTool(FileSystem& files, const TempDir& dir, const std::vector<std::string>& arguments) {
  csv::Output output;
  EXPECT_EQ(csv::runTool(arguments, files, dir.path(), output), csv::kDone) << output.err;
}

void undo(FileSystem& files, const TempDir& dir) {
  Book book(files, dir.path());
  const UndoReport report = undoLastChange(book);
  EXPECT_EQ(report.status, 0) << report.err;
}

// A change, and what it creates in a folder whose book is private.
struct Creation {
  const char* name;
  std::function<void(FileSystem&, const TempDir&)> run;
  bool swaps;         // false: the system has neither swaps nor second names
  std::size_t files;  // how many files the run creates
  unsigned mode;      // the mode each has from its first byte on
};

const Creation kCreations[] = {
    {"an insert",
     [](FileSystem& f, const TempDir& d) {
       session(f, d, "1x", {"Di", "Pisa"});
     },
     true, 1, 0600},
    {"a learned pair: the configuration and the records",
     [](FileSystem& f, const TempDir& d) {
       session(f, d, "1x", {"\xC9mile", "Paris", "\xE9"});
     },
     true, 2, 0600},
    {"the first configuration, the umask's mode",
     [](FileSystem& f, const TempDir& d) {
       std::remove(d.file("Kestrelbook.cfg").c_str());
       session(f, d, "x", {});
     },
     true, 1, 0644},
    {"a save that copies the version it keeps",
     [](FileSystem& f, const TempDir& d) {
       session(f, d, "1x", {"Di", "Pisa"});
     },
     false, 2, 0600},
    {"a save that keeps another program's version",
     [](FileSystem& f, const TempDir& d) {
       ScriptConsole console("1x", {"Di", "Pisa"});
       Book book(f, d.path());
       Program program(console, book);
       startUp(program);
       writeFileBytes(d.file("dBase/Kestrelbook.txt"), formatRecords({{"Zed", "Rome"}}));
       runScreens(program, screen::MainMenu{});
       EXPECT_TRUE(pathExists(d.file("dBase/Kestrelbook.txt.other-version-1")));
     },
     true, 2, 0600},
    {"a CSV import",
     [](FileSystem& f, const TempDir& d) {
       writeFileBytes(d.file("in.csv"), "name,city\r\nDi,Pisa\r\n");
       csvTool(f, d, {"import", d.file("in.csv")});
     },
     true, 1, 0600},
    {"a CSV export to a new file, the umask's mode",
     [](FileSystem& f, const TempDir& d) {
       csvTool(f, d, {"export", d.file("out.csv")});
     },
     true, 1, 0644},
    {"an undo", [](FileSystem& f, const TempDir& d) { undo(f, d); }, true, 0, 0600},
    {"an undo that copies the record file", [](FileSystem& f, const TempDir& d) { undo(f, d); },
     false, 1, 0600},
};

TEST(PrivateBook, EveryFileCreatedIsTheOwnersAloneUntilGivenItsModeBeforeItsFirstByte) {
  const mode_t umaskBefore = ::umask(022);
  for (const Creation& c : kCreations) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string records = dir.file("dBase/Kestrelbook.txt");
    writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
    writeFileBytes(records, formatRecords(kAnnCy));
    writeFileBytes(records + ".previous", formatRecords(kAnn));
    for (const std::string& file : {dir.file("Kestrelbook.cfg"), records, records + ".previous"}) {
      ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    }
    WithoutSwaps withoutSwaps(systemFileSystem());
    ModeWatch files(c.swaps ? systemFileSystem() : static_cast<FileSystem&>(withoutSwaps));
    c.run(files, dir);
    ASSERT_EQ(files.made().size(), c.files);
    for (const ModeWatch::Made& made : files.made()) {
      EXPECT_EQ(made.created, 0600u) << made.path;
      EXPECT_EQ(made.written, std::set<unsigned>{c.mode}) << made.path;
    }
    for (const std::string& name : folderContents(dir.file("dBase"))) {
      EXPECT_EQ(modeOf(dir.file("dBase/" + name)), 0600u) << name;
    }
  }
  ::umask(umaskBefore);
}

// The version kept for an undo, after the book's mode was changed.
struct KeptCase {
  const char* name;
  unsigned book;  // the modes given after the change
  unsigned kept;
  std::function<void(const TempDir&)> then;  // a start or an undo
  unsigned bookAfter;
  unsigned keptAfter;
};

void start(const TempDir& dir) {
  session(systemFileSystem(), dir, "x", {});
}

void undoHere(const TempDir& dir) {
  undo(systemFileSystem(), dir);
}

void undoInSteps(const TempDir& dir) {
  WithoutSwaps files(systemFileSystem(), true);
  undo(files, dir);
}

void undoWithACopy(const TempDir& dir) {
  WithoutSwaps files(systemFileSystem());
  undo(files, dir);
}

const KeptCase kKeptCases[] = {
    {"a start narrows a kept version wider than the book", 0600, 0644, start, 0600, 0600},
    {"a start takes what the book lacks from a kept version wider in part", 0640, 0604, start, 0640,
     0600},
    {"a start leaves a narrower kept version so", 0644, 0600, start, 0644, 0600},
    {"an undo brings the version back with the book's mode", 0600, 0644, undoHere, 0600, 0600},
    {"an undo gives the book's wider mode too", 0644, 0600, undoHere, 0644, 0644},
    {"an undo in steps", 0600, 0644, undoInSteps, 0600, 0600},
    {"an undo with a copy", 0600, 0644, undoWithACopy, 0600, 0600},
};

TEST(PrivateBook, TheKeptVersionIsNeverWiderThanTheBook) {
  for (const KeptCase& c : kKeptCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string records = dir.file("dBase/Kestrelbook.txt");
    writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
    writeFileBytes(records, formatRecords(kAnn));
    ASSERT_EQ(::chmod(records.c_str(), 0644), 0);
    session(systemFileSystem(), dir, "1x", {"Cy", "Nice"});
    ASSERT_EQ(readFileBytes(records + ".previous"), formatRecords(kAnn));
    ASSERT_EQ(::chmod(records.c_str(), c.book), 0);
    ASSERT_EQ(::chmod((records + ".previous").c_str(), c.kept), 0);
    c.then(dir);
    EXPECT_EQ(modeOf(records), c.bookAfter);
    EXPECT_EQ(modeOf(records + ".previous"), c.keptAfter);
  }
}

// As root, the version an undo brings back is given to the book's owner.
TEST(PrivateBook, AnUndoGivesTheVersionItBringsBackTheBooksOwner) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a file to another user";
  }
  TempDir dir;
  const std::string records = dir.file("dBase/Kestrelbook.txt");
  writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
  writeFileBytes(records, formatRecords(kAnnCy));
  writeFileBytes(records + ".previous", formatRecords(kAnn));
  ASSERT_EQ(::chmod(records.c_str(), 0600), 0);
  ASSERT_EQ(::chown(records.c_str(), 65534, 65534), 0);
  undoHere(dir);
  struct stat info;
  ASSERT_EQ(::stat(records.c_str(), &info), 0);
  EXPECT_EQ(readFileBytes(records), formatRecords(kAnn));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
}

}  // namespace
}  // namespace kestrel
