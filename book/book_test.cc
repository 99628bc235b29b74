// The working folder's files through the program's saves and removals:
// what a save leaves on disk when writing fails at each step, the one
// survivable failure reported with the ferror line, what each of the Book's
// operations answers when a file fails it, the path named when the record
// file cannot be removed, books side by side in their folders, and the
// version a save keeps for an undo.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/fatal_error.h"
#include "platform/file_system_wrapper.h"
#include "store/record_file.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"

namespace kestrel {
namespace {

const std::string kOld = "old\r\n\xC2\xAD\r\n";

TEST(BookSaveTest, FailurePartWayLeavesTheOldFileByteIdentical) {
  for (Fault fault : {Fault::kAppend, Fault::kSync, Fault::kClose, Fault::kRename}) {
    SCOPED_TRACE(static_cast<int>(fault));
    TempDir dir;
    writeFileBytes(dir.file("dBase/Kestrelbook.txt"), kOld);
    FaultyFileSystem files(fault);
    TestProgram test(files, dir.path());
    test.book.records = {{"new", "record"}};
    saveRecords(test.program);
    EXPECT_TRUE(test.program.recordsUnsaved) << "the failure was not reported";
    EXPECT_EQ(test.program.records.size(), 1u);
    EXPECT_EQ(readFileBytes(dir.file("dBase/Kestrelbook.txt")), kOld);
    EXPECT_EQ(folderContents(dir.file("dBase")), std::vector<std::string>{"Kestrelbook.txt"});
  }
}

TEST(BookSaveTest, FileThatCannotBeCreatedWritesNothing) {
  TempDir dir;
  writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nname\r\n");
  FaultyFileSystem files(Fault::kCreate);
  TestProgram test(files, dir.path());
  saveConfiguration(test.program);
  EXPECT_EQ(test.console.transcript(), kMargin + "Cannot create or open file!\n");
  EXPECT_EQ(readFileBytes(dir.file("Kestrelbook.cfg")), "[columns]\r\nname\r\n");
}

// The file system, counting the bytes written to the files it creates.
class CountedWrites : public FileSystemWrapper {
 public:
  explicit CountedWrites(FileSystem& files) : FileSystemWrapper(files) {}
  std::size_t written() const { return written_; }
  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override {
    std::unique_ptr<WritableFile> real;
    const Status status = FileSystemWrapper::createTemporary(target, real);
    if (status.ok()) {
      file = std::make_unique<Counted>(std::move(real), written_);
    }
    return status;
  }

 private:
  class Counted : public WritableFile {
   public:
    Counted(std::unique_ptr<WritableFile> file, std::size_t& written)
        : file_(std::move(file)), written_(written) {}
    const std::string& path() const override { return file_->path(); }
    Status keepPermissionsOf(const std::string& original) override {
      return file_->keepPermissionsOf(original);
    }
    Status append(std::string_view data) override {
      written_ += data.size();
      return file_->append(data);
    }
    Status sync() override { return file_->sync(); }
    Status close() override { return file_->close(); }

   private:
    std::unique_ptr<WritableFile> file_;
    std::size_t& written_;
  };
  std::size_t written_ = 0;
};

// A save keeps the file it replaces as the version an undo brings back: a
// second name for its bytes where the file system has them, so that the
// book is written once; a copy, written too, only where it has none.
TEST(BookSaveTest, ASaveKeepsTheVersionItReplacesAndWritesTheBookOnce) {
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "with links" : "without");
    TempDir dir;
    const std::string records = dir.file("dBase/Kestrelbook.txt");
    writeFileBytes(records, kOld);
    WithoutSwaps withoutLinks(systemFileSystem(), false);
    CountedWrites files(links ? systemFileSystem() : static_cast<FileSystem&>(withoutLinks));
    Book book(files, dir.path());
    book.records = {{"new", "record"}};
    ASSERT_TRUE(book.saveRecords().ok());
    const std::string saved = readFileBytes(records);
    EXPECT_EQ(readFileBytes(records + ".previous"), kOld);
    EXPECT_EQ(files.written(), saved.size() + (links ? 0 : kOld.size()));
    // The next save keeps that one in the place of the version kept before.
    book.records = {{"newer", "record"}};
    ASSERT_TRUE(book.saveRecords().ok());
    EXPECT_EQ(readFileBytes(records + ".previous"), saved);
    EXPECT_EQ(files.written(), saved.size() + readFileBytes(records).size() +
                                   (links ? 0 : kOld.size() + saved.size()));
  }
}

// A read that breaks off part-way answers ioError and ends the program,
// whichever file it was: nothing half-read is ever taken for the file's content.
TEST(BookLoadTest, ReadFailurePartWayEndsTheProgram) {
  for (const bool configuration : {true, false}) {
    SCOPED_TRACE(configuration ? "the configuration" : "the record file");
    TempDir dir;
    writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nname\r\n");
    writeFileBytes(dir.file("dBase/Kestrelbook.txt"), "Ann\r\n\xC2\xAD\r\n");
    FaultyFileSystem files(configuration ? Fault::kRead : Fault::kNone);
    TestProgram test(files, dir.path());
    if (!configuration) {
      ASSERT_TRUE(test.book.readConfiguration().ok());
      files.setFault(Fault::kRead);
    }
    EXPECT_TRUE(
        (configuration ? test.book.readConfiguration() : test.book.loadRecords()).isIoError());
    try {
      configuration ? loadConfiguration(test.program) : loadRecords(test.program);
      ADD_FAILURE() << "the broken read was not reported";
    } catch (const FatalError& error) {
      EXPECT_STREQ(error.what(), "unable to read from stream");
    }
  }
}

// What the record file is before an operation of the table below.
enum class RecordFile { kNone, kFile, kFolder };

// Each operation's answer when its file is missing, cannot be opened or
// created, or breaks off part-way: a refusal answers failed, a break ioError,
// so that a caller can tell the one it survives from the one that ends it;
// and any answer other than ok leaves every file as it was.
struct AnswerCase {
  const char* name;
  RecordFile recordFile;
  bool configFile;  // whether the configuration file is there
  Fault fault;      // from the operation on
  std::function<Status(Book&)> operation;
  Status::Code answer;
};

const AnswerCase kAnswerCases[] = {
    {"no configuration", RecordFile::kFile, false, Fault::kNone,
     [](Book& b) { return b.readConfiguration(); }, Status::Code::kNotFound},
    {"configuration read breaks off", RecordFile::kFile, true, Fault::kRead,
     [](Book& b) { return b.readConfiguration(); }, Status::Code::kIoError},
    {"defaults cannot be created", RecordFile::kFile, false, Fault::kCreate,
     [](Book& b) { return b.saveConfiguration(); }, Status::Code::kFailed},
    {"configuration save breaks off", RecordFile::kFile, true, Fault::kRename,
     [](Book& b) { return b.saveConfiguration(); }, Status::Code::kIoError},
    {"no record file", RecordFile::kNone, true, Fault::kNone,
     [](Book& b) { return b.loadRecords(); }, Status::Code::kOk},
    {"record read breaks off", RecordFile::kFile, true, Fault::kRead,
     [](Book& b) { return b.loadRecords(); }, Status::Code::kIoError},
    {"a folder in place of the record file", RecordFile::kFolder, true, Fault::kNone,
     [](Book& b) { return b.loadRecords(); }, Status::Code::kFailed},
    {"save after a broken read", RecordFile::kFile, true, Fault::kRead,
     [](Book& b) {
       (void)b.loadRecords();
       return b.saveRecords();
     },
     Status::Code::kFailed},
    {"removal after a broken read", RecordFile::kFile, true, Fault::kRead,
     [](Book& b) {
       (void)b.loadRecords();
       return b.removeRecordFile();
     },
     Status::Code::kFailed},
    {"record file cannot be created", RecordFile::kFile, true, Fault::kCreate,
     [](Book& b) { return b.saveRecords(); }, Status::Code::kFailed},
    {"record save breaks off", RecordFile::kFile, true, Fault::kAppend,
     [](Book& b) { return b.saveRecords(); }, Status::Code::kIoError},
    {"more lines break off", RecordFile::kFile, true, Fault::kNone,
     [](Book& b) {
       return b.saveRecords([](WritableFile&) { return Status::ioError("Input/output error"); });
     },
     Status::Code::kIoError},
    {"removal of a folder", RecordFile::kFolder, true, Fault::kNone,
     [](Book& b) { return b.removeRecordFile(); }, Status::Code::kIoError},
};

TEST(BookAnswerTable, EachOperationAnswersWhatHappenedAndAFailureChangesNoFile) {
  const std::string kConfig = "[columns]\r\nname\r\n";
  for (const AnswerCase& c : kAnswerCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.configFile) {
      writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
    }
    if (c.recordFile == RecordFile::kFile) {
      writeFileBytes(dir.file("dBase/Kestrelbook.txt"), kOld);
    } else if (c.recordFile == RecordFile::kFolder) {
      std::filesystem::create_directory(dir.file("dBase/Kestrelbook.txt"));
    }
    const std::vector<std::string> root = folderContents(dir.path());
    const std::vector<std::string> records = folderContents(dir.file("dBase"));
    FaultyFileSystem files(c.fault);
    Book book(files, dir.path());
    book.records.append({"new", "record"});
    const Status answer = c.operation(book);
    EXPECT_EQ(answer.code(), c.answer) << answer.description();
    if (answer.ok()) {
      continue;
    }
    EXPECT_EQ(folderContents(dir.path()), root);
    EXPECT_EQ(folderContents(dir.file("dBase")), records);
    if (c.configFile) {
      EXPECT_EQ(readFileBytes(dir.file("Kestrelbook.cfg")), kConfig);
    }
    if (c.recordFile == RecordFile::kFile) {
      EXPECT_EQ(readFileBytes(dir.file("dBase/Kestrelbook.txt")), kOld);
    }
  }
}

TEST(BookRemoveTest, RecordFileRemovalFailureNamesThePath) {
  TempDir dir;
  TestProgram test(systemFileSystem(), dir.path());
  std::filesystem::create_directory(dir.file("dBase/Kestrelbook.txt"));
  const Status answer = test.book.removeRecordFile();
  EXPECT_TRUE(answer.isIoError());
  EXPECT_TRUE(answer.description().starts_with(test.book.recordFilePath() + ": "))
      << answer.description();
  try {
    removeRecordFile(test.program);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    const std::string message = error.what();
    EXPECT_TRUE(message.starts_with(test.book.recordFilePath() + ": ")) << message;
    EXPECT_GT(message.size(), test.book.recordFilePath().size() + 2);
    EXPECT_NE(message.back(), '\n');
  }
}

// Each book keeps to the folder at its root: two books locked side by side in
// one process, each saving its own records, while a third copy of either is
// kept out, and the process's working directory never moves.
TEST(BookFolders, TwoBooksSideBySideKeepToTheirOwnFolders) {
  const std::filesystem::path workingDirectory = std::filesystem::current_path();
  TempDir firstDir;
  TempDir secondDir;
  Book first(systemFileSystem(), firstDir.path());
  Book second(systemFileSystem(), secondDir.path());
  ASSERT_TRUE(first.lock().ok());
  ASSERT_TRUE(second.lock().ok());
  EXPECT_TRUE(Book(systemFileSystem(), firstDir.path()).lock().isHeldElsewhere());
  EXPECT_TRUE(Book(systemFileSystem(), secondDir.path()).lock().isHeldElsewhere());

  first.records.append({"Ann", "Oslo"});
  second.records.append({"Bob"});
  ASSERT_TRUE(first.saveRecords().ok());
  ASSERT_TRUE(second.saveRecords().ok());
  EXPECT_EQ(readFileBytes(firstDir.file("dBase/Kestrelbook.txt")),
            formatRecords({{"Ann", "Oslo"}}));
  EXPECT_EQ(readFileBytes(secondDir.file("dBase/Kestrelbook.txt")), formatRecords({{"Bob"}}));
  for (const TempDir* dir : {&firstDir, &secondDir}) {
    EXPECT_EQ(folderContents(dir->file("dBase")), std::vector<std::string>{"Kestrelbook.txt"});
  }
  EXPECT_EQ(std::filesystem::current_path(), workingDirectory);
}

}  // namespace
}  // namespace kestrel
