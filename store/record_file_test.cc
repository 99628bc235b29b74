// The record file: its exact bytes, the loading rules, and what loading and
// saving do when the file or its folder is not usable.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/record_file.h"
#include "testing/saved_text.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"

namespace kestrel {
namespace {

// Two columns; Red, 12 and Blue, an empty field.
const std::string kExampleFile =
    "\x52\x65\x64\r\n\x31\x32\r\n\xC2\xAD\r\n\x42\x6C\x75\x65\r\n\r\n\xC2\xAD\r\n";
const std::vector<Record> kExampleRecords = {{"Red", "12"}, {"Blue", ""}};

TEST(RecordFileTest, ExampleIsWrittenAndReadByteForByte) {
  ASSERT_EQ(kExampleFile.size(), 25u);
  EXPECT_EQ(formatRecords(kExampleRecords), kExampleFile);
  EXPECT_EQ(parseRecords(kExampleFile, 2), kExampleRecords);
}

struct LoadCase {
  const char* name;
  std::string content;
  std::vector<Record> records;  // read with two columns
  friend void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }
};

class LoadingTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadingTest, GivesTheTable) {
  EXPECT_EQ(parseRecords(GetParam().content, 2), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadingTest,
    testing::Values(
        LoadCase{"LineFeedsAlone", "Red\n12\n\xC2\xAD\nBlue\n\n\xC2\xAD\n", kExampleRecords},
        LoadCase{"CarriageReturnsAlone", "Red\r12\r\xC2\xAD\rBlue\r\r\xC2\xAD\r", kExampleRecords},
        LoadCase{"LastSeparatorWithoutLineEnd", "Red\r\n12\r\n\xC2\xAD\r\nBlue\r\n\r\n\xC2\xAD",
                 kExampleRecords},
        LoadCase{"EmptyFile", "", {}},
        LoadCase{
            "SeparatorsInARowGiveEmptyFields", "\xC2\xAD\r\n\xC2\xAD\r\n", {{"", ""}, {"", ""}}},
        LoadCase{"ShortRecordIsPadded", "a\r\n\xC2\xAD\r\n", {{"a", ""}}},
        LoadCase{"LongRecordKeepsItsFields", "a\r\nb\r\nc\r\n\xC2\xAD\r\n", {{"a", "b", "c"}}},
        LoadCase{"FieldsAfterTheLastSeparatorFormARecord",
                 "a\r\n\xC2\xAD\r\nb\r\nc",
                 {{"a", ""}, {"b", "c"}}},
        LoadCase{"TrailingEmptyLinesMakeNoRecord", "a\r\n\xC2\xAD\r\n\r\n\r\n", {{"a", ""}}},
        LoadCase{"SeparatorInsideALineIsText",
                 "x\xC2\xAD\r\n\xC2\xAD \r\n\xC2\xAD\r\n",
                 {{"x\xC2\xAD", "\xC2\xAD "}}},
        LoadCase{"HighBytesAreText", "\xFF\x80\r\n\xC2\r\n\xC2\xAD\r\n", {{"\xFF\x80", "\xC2"}}}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST(RecordFileTest, SavingWritesPaddedAndExtraFieldsBack) {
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
TEST(RecordFileTest, SaveOfATableChangedInManyPlacesWritesEveryPiece) {
  TempDir dir;
  const std::string kRecordFile = dir.file("dBase/Kestrelbook.txt");
  std::vector<Record> records;
  for (int i = 0; i < 5000; ++i) {
    records.push_back({std::to_string(i), "x"});
  }
  writeFileBytes(kRecordFile, formatRecords(records));
  TestProgram test(systemFileSystem(), dir.path());
  test.program.config = parseConfiguration("[columns]\r\nname\r\nage\r\n");
  ASSERT_TRUE(test.book.loadRecords());
  RecordTable& table = test.book.records;
  for (std::uint32_t i = 0; i < 5000; i += 2) {
    table.replaceField(i, 1, "y");
    records[i][1].assign(1, 'y');
  }
  ASSERT_GT(savedPieces(table).size(), 4000u);
  ASSERT_TRUE(test.book.saveRecords());
  EXPECT_EQ(readFileBytes(kRecordFile), formatRecords(records));
}

TEST(RecordFileTest, MissingFileIsAnEmptyTable) {
  TempDir dir;
  TestProgram test(systemFileSystem(), dir.path());
  loadRecords(test.program);
  EXPECT_TRUE(test.program.records.empty());
  EXPECT_EQ(test.console.transcript(), "");
}

TEST(RecordFileTest, MissingFolderGivesTheFerrorLineAndKeepsTheTable) {
  TempDir dir(/*withDataFolder=*/false);
  TestProgram test(systemFileSystem(), dir.path());
  test.program.records = kExampleRecords;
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
TEST(RecordFileTest, UnreadableFileIsNeverReplacedOrRemoved) {
  TempDir dir;
  UnreadableFiles files;
  TestProgram test(files, dir.path());
  writeFileBytes(dir.file("dBase/Kestrelbook.txt"), kExampleFile);
  loadRecords(test.program);
  EXPECT_TRUE(test.program.records.empty());
  test.program.records = {{"new", ""}};
  saveRecords(test.program);
  removeRecordFile(test.program);
  const std::string ferror = kMargin + "Cannot create or open file!\n";
  EXPECT_EQ(test.console.transcript(), ferror + ferror + ferror);
  EXPECT_EQ(readFileBytes(dir.file("dBase/Kestrelbook.txt")), kExampleFile);
}

TEST(RecordFileTest, FolderInPlaceOfTheFileIsUnreadable) {
  TempDir dir;
  TestProgram test(systemFileSystem(), dir.path());
  std::filesystem::create_directory(dir.file("dBase/Kestrelbook.txt"));
  loadRecords(test.program);
  EXPECT_TRUE(test.program.records.empty());
  EXPECT_FALSE(test.book.saveRecords());
  EXPECT_EQ(test.console.transcript(), kMargin + "Cannot create or open file!\n");
}

}  // namespace
}  // namespace kestrel
