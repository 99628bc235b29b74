// The program's loads and saves of the record file: what they write, and
// what they do when the file or its folder is not usable, the one failure
// the program survives reported with the ferror line.
#include "screens/program.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_system_wrapper.h"
#include "store/record_file.h"
#include "testing/saved_text.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"

namespace kestrel {
namespace {

// Two columns; Red, 12 and Blue, an empty field.
const std::string kExampleFile = "Red\r\n12\r\n\xC2\xAD\r\nBlue\r\n\r\n\xC2\xAD\r\n";
const std::vector<Record> kExampleRecords = {{"Red", "12"}, {"Blue", ""}};

TEST(ProgramRecordFileTest, SavingWritesPaddedAndExtraFieldsBack) {
  TempDir dir;
  TestProgram test(systemFileSystem(), dir.path());
  writeFileBytes(dir.file("dBase/Kestrelbook.txt"),
                 "a\r\n\xC2\xAD\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n\xC2\xAD\r\n");
  loadRecords(test.program);
  ASSERT_EQ(test.program.records.size(), 2u);
  saveRecords(test.program);
  EXPECT_EQ(readFileBytes(dir.file("dBase/Kestrelbook.txt")),
            "a\r\n\r\n\r\n\r\n\r\n\r\n\xC2\xAD\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n\xC2\xAD\r\n");
  EXPECT_EQ(test.console.transcript(), "");
}

// A table changed in many places is saved as many pieces, more than one
// gathered write can take; every piece must reach the file, in order.
TEST(ProgramRecordFileTest, SaveOfATableChangedInManyPlacesWritesEveryPiece) {
  TempDir dir;
  const std::string kRecordFile = dir.file("dBase/Kestrelbook.txt");
  std::vector<Record> records;
  for (int i = 0; i < 5000; ++i) {
    records.push_back({std::to_string(i), "x"});
  }
  writeFileBytes(kRecordFile, formatRecords(records));
  TestProgram test(systemFileSystem(), dir.path());
  test.book.config = parseConfiguration("[columns]\r\nname\r\nage\r\n");
  ASSERT_TRUE(test.book.loadRecords().ok());
  RecordTable& table = test.book.records;
  for (std::uint32_t i = 0; i < 5000; i += 2) {
    table.replaceField(i, 1, "y");
    records[i][1].assign(1, 'y');
  }
  ASSERT_GT(savedPieces(table).size(), 4000u);
  ASSERT_TRUE(test.book.saveRecords().ok());
  EXPECT_EQ(readFileBytes(kRecordFile), formatRecords(records));
}

// A field that would split its record when the file is read again: the
// separator alone, or any line end within it. Every change refuses it and
// the file keeps its records.
TEST(ProgramRecordFileTest, ChangesRefuseAFieldThatWouldSplitItsRecord) {
  for (const char* field : {"a\rb", "a\nb", "\r\n", "a\r", "\nb", "\xC2\xAD"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(field)));
    TempDir dir;
    const std::string recordFile = dir.file("dBase/Kestrelbook.txt");
    writeFileBytes(recordFile, kExampleFile);
    TestProgram test(systemFileSystem(), dir.path());
    loadRecords(test.program);
    saveRecords(test.program);  // padded to the columns, as every later save
    const std::string saved = readFileBytes(recordFile);
    EXPECT_FALSE(test.program.insertRecord({"Green", field}));
    test.program.replaceFields(0, {field, field});
    EXPECT_EQ(test.program.records.size(), 2u);
    EXPECT_EQ(test.program.records.field(0, 0), "Red");
    EXPECT_EQ(readFileBytes(recordFile), saved);
  }
}

TEST(ProgramRecordFileTest, MissingFileIsAnEmptyTable) {
  TempDir dir;
  TestProgram test(systemFileSystem(), dir.path());
  loadRecords(test.program);
  EXPECT_TRUE(test.program.records.empty());
  EXPECT_EQ(test.console.transcript(), "");
}

TEST(ProgramRecordFileTest, MissingFolderGivesTheFerrorLineAndKeepsTheTable) {
  TempDir dir(/*withDataFolder=*/false);
  TestProgram test(systemFileSystem(), dir.path());
  test.book.records = kExampleRecords;
  saveRecords(test.program);
  EXPECT_EQ(test.console.transcript(), kMargin + "Cannot create or open file!\n");
  EXPECT_FALSE(pathExists(dir.file("dBase")));
  EXPECT_EQ(test.program.records, kExampleRecords);
}

// A file system on which every file exists but none can be opened for reading.
class UnreadableFiles : public FileSystemWrapper {
 public:
  UnreadableFiles() : FileSystemWrapper(systemFileSystem()) {}
  Status readFile(const std::string&, std::string&) override {
    return Status::failed("Permission denied");
  }
};

// A record file that cannot be read must not be replaced by the records of
// this run, nor removed, which would lose everything it holds.
TEST(ProgramRecordFileTest, UnreadableFileIsNeverReplacedOrRemoved) {
  TempDir dir;
  UnreadableFiles files;
  TestProgram test(files, dir.path());
  writeFileBytes(dir.file("dBase/Kestrelbook.txt"), kExampleFile);
  loadRecords(test.program);
  EXPECT_TRUE(test.program.records.empty());
  test.book.records = {{"new", ""}};
  saveRecords(test.program);
  removeRecordFile(test.program);
  const std::string ferror = kMargin + "Cannot create or open file!\n";
  EXPECT_EQ(test.console.transcript(), ferror + ferror + ferror);
  EXPECT_EQ(readFileBytes(dir.file("dBase/Kestrelbook.txt")), kExampleFile);
}

TEST(ProgramRecordFileTest, FolderInPlaceOfTheFileIsUnreadable) {
  TempDir dir;
  TestProgram test(systemFileSystem(), dir.path());
  std::filesystem::create_directory(dir.file("dBase/Kestrelbook.txt"));
  loadRecords(test.program);
  EXPECT_TRUE(test.program.records.empty());
  EXPECT_FALSE(test.book.saveRecords().ok());
  EXPECT_EQ(test.console.transcript(), kMargin + "Cannot create or open file!\n");
}

}  // namespace
}  // namespace kestrel
