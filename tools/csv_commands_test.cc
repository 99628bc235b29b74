// kestrelbook-csv streams: an export hands its CSV on, and an import writes
// its records, a piece at a time as they are made, and reads the CSV file a
// piece at a time; an import that fails part-way leaves nothing behind.
#include "tools/csv_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/record_file.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"

namespace kestrel::csv {
namespace {

// Far more than one piece of CSV: some 2.5 MB of it.
std::vector<Record> manyRecords() {
  std::vector<Record> records;
  for (int i = 0; i < 60000; ++i) {
    records.push_back({"record " + std::to_string(i), "a, \"quoted\" field", "", "x", "y", "z"});
  }
  return records;
}

// The sizes of what a new file is given at a time.
class CountedFile : public WritableFile {
 public:
  CountedFile(std::unique_ptr<WritableFile> file, std::vector<std::size_t>& appends)
      : file_(std::move(file)), appends_(appends) {}
  const std::string& path() const override { return file_->path(); }
  Status keepPermissionsOf(const std::string& original) override {
    return file_->keepPermissionsOf(original);
  }
  Status append(std::string_view data) override {
    appends_.push_back(data.size());
    return file_->append(data);
  }
  Status sync() override { return file_->sync(); }
  Status close() override { return file_->close(); }

 private:
  std::unique_ptr<WritableFile> file_;
  std::vector<std::size_t>& appends_;
};

// The sizes of the reads a file open for reading is asked for.
class CountedReads : public ReadableFile {
 public:
  CountedReads(std::unique_ptr<ReadableFile> file, std::vector<std::size_t>& reads)
      : file_(std::move(file)), reads_(reads) {}
  const FileIdentity& identity() const override { return file_->identity(); }
  Status readAt(std::uint64_t offset, char* into, std::size_t length, std::size_t& got) override {
    reads_.push_back(length);
    return file_->readAt(offset, into, length, got);
  }
  bool unchanged() override { return file_->unchanged(); }

 private:
  std::unique_ptr<ReadableFile> file_;
  std::vector<std::size_t>& reads_;
};

// The system's file system, counting the appends to new files and the reads
// of files opened for reading.
class CountingFileSystem : public FileSystemWrapper {
 public:
  CountingFileSystem() : FileSystemWrapper(systemFileSystem()) {}
  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override {
    std::unique_ptr<WritableFile> made;
    const Status status = FileSystemWrapper::createTemporary(target, made);
    if (status.ok()) {
      file = std::make_unique<CountedFile>(std::move(made), appends);
    }
    return status;
  }
  Status openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    std::unique_ptr<ReadableFile> opened;
    const Status status = systemFileSystem().openForReading(path, opened);
    if (status.ok()) {
      file = std::make_unique<CountedReads>(std::move(opened), reads);
    }
    return status;
  }
  std::vector<std::size_t> appends;
  std::vector<std::size_t> reads;
};

constexpr std::size_t kMegabyte = std::size_t{1} << 20;

int run(const TempDir& folder, const std::vector<std::string>& args, FileSystem& files,
        Output& output) {
  return runTool(args, files, folder.path(), output);
}

TEST(CsvStreams, ExportHandsTheCsvOnAPieceAtATime) {
  TempDir folder;
  const std::vector<Record> records = manyRecords();
  writeFileBytes(recordFilePath(folder.path()), formatRecords(records));
  const std::string csv =
      formatCsv(defaultConfiguration().columnNames, RecordTable(records), Dialect{});
  ASSERT_GT(csv.size(), 2 * kMegabyte);

  // Standard output.
  std::vector<std::size_t> pieces;
  Output output;
  std::string out;
  output.toStandardOutput = [&](std::string_view piece) {
    pieces.push_back(piece.size());
    out.append(piece);
    return true;
  };
  CountingFileSystem files;
  ASSERT_EQ(run(folder, {"export"}, files, output), kDone) << output.err;
  EXPECT_EQ(out, csv);
  EXPECT_EQ(output.out, "");
  EXPECT_GT(pieces.size(), 2u);
  EXPECT_LE(*std::max_element(pieces.begin(), pieces.end()), kMegabyte + kMegabyte / 4);

  // A file.
  ASSERT_EQ(run(folder, {"export", folder.file("out.csv")}, files, output), kDone) << output.err;
  EXPECT_EQ(readFileBytes(folder.file("out.csv")), csv);
  EXPECT_GT(files.appends.size(), 2u);
  EXPECT_LE(*std::max_element(files.appends.begin(), files.appends.end()),
            kMegabyte + kMegabyte / 4);
}

TEST(CsvStreams, ImportReadsAndWritesAPieceAtATime) {
  TempDir source;
  const std::vector<Record> records = manyRecords();
  writeFileBytes(recordFilePath(source.path()), formatRecords(records));
  Output exported;
  ASSERT_EQ(run(source, {"export", source.file("in.csv")}, systemFileSystem(), exported), kDone);

  TempDir folder;
  CountingFileSystem files;
  Output output;
  ASSERT_EQ(run(folder, {"import", source.file("in.csv")}, files, output), kDone) << output.err;
  EXPECT_EQ(output.out, "60000 records added to " + recordFilePath(folder.path()) + "\n");
  EXPECT_EQ(readFileBytes(recordFilePath(folder.path())), formatRecords(records));
  EXPECT_GT(files.reads.size(), 2u);
  EXPECT_LE(*std::max_element(files.reads.begin(), files.reads.end()), kMegabyte);
  EXPECT_GT(files.appends.size(), 2u);
  EXPECT_LE(*std::max_element(files.appends.begin(), files.appends.end()),
            kMegabyte + kMegabyte / 4);
}

// A file's rows are first made as wide as the columns; a record with more
// fields found late, after much was written, has the file made again, with
// every row as wide as it, and nothing of the first try left behind.
TEST(CsvStreams, AWiderRecordLateInTheBookMakesTheFileAgain) {
  TempDir folder;
  std::vector<Record> records = manyRecords();
  records.push_back({"a", "b", "c", "d", "e", "f", "seventh"});
  writeFileBytes(recordFilePath(folder.path()), formatRecords(records));
  const std::string csv =
      formatCsv(defaultConfiguration().columnNames, RecordTable(records), Dialect{});
  ASSERT_EQ(csv.substr(0, csv.find("\r\n")), "datum 1,datum 2,datum 3,datum 4,datum 5,datum 6,");
  CountingFileSystem files;
  Output output;
  ASSERT_EQ(run(folder, {"export", folder.file("out.csv")}, files, output), kDone) << output.err;
  EXPECT_EQ(readFileBytes(folder.file("out.csv")), csv);
  EXPECT_EQ(folderContents(folder.path()), (std::vector<std::string>{"dBase", "out.csv"}));
}

// A fault found after the first records were written to the new record file
// throws the new file away: the record file and its folder stay as they were.
TEST(CsvStreams, AnImportThatFailsPartWayLeavesNothingBehind) {
  std::string bad;
  for (int i = 0; i < 100000; ++i) {
    bad += "row " + std::to_string(i) + ",b\r\n";
  }
  const struct Case {
    std::string tail;
    std::string message;
  } cases[] = {
      {"c,\"never closed\r\n", "line 100001, field 2: a quoted field is not closed"},
      {"c,\xC2\xAD\r\n", "line 100001, field 2: a field equals the record separator"},
      {"c,d\"e\r\n", "line 100001, field 2: a quote inside a field"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const std::string before = formatRecords({{"kept", "", "", "", "", ""}});
    writeFileBytes(recordFilePath(folder.path()), before);
    writeFileBytes(folder.file("bad.csv"), bad + c.tail);
    Output output;
    EXPECT_EQ(run(folder, {"import", folder.file("bad.csv")}, systemFileSystem(), output), kFailed);
    EXPECT_NE(output.err.find(c.message), std::string::npos) << output.err;
    EXPECT_NE(output.err.find("nothing was imported"), std::string::npos);
    EXPECT_EQ(readFileBytes(recordFilePath(folder.path())), before);
    EXPECT_EQ(folderContents(folder.file("dBase")), std::vector<std::string>{"Kestrelbook.txt"});
  }
}

// A CSV file that another program rewrites in place while it is imported
// would give records of two versions: none is kept, and the user is told to
// import again.
TEST(CsvStreams, AnImportOfAFileRewrittenWhileReadLeavesNothingBehind) {
  TempDir folder;
  const std::string before = formatRecords({{"kept", "", "", "", "", ""}});
  writeFileBytes(recordFilePath(folder.path()), before);
  writeFileBytes(folder.file("rows.csv"), "a,b\r\nc,d\r\n");
  RewrittenWhileRead files;
  Output output;
  EXPECT_EQ(run(folder, {"import", folder.file("rows.csv")}, files, output), kFailed);
  EXPECT_NE(output.err.find("rows.csv changed while it was read; import again; nothing was "
                            "imported"),
            std::string::npos)
      << output.err;
  EXPECT_EQ(readFileBytes(recordFilePath(folder.path())), before);
  EXPECT_EQ(folderContents(folder.file("dBase")), std::vector<std::string>{"Kestrelbook.txt"});
}

// A field that does not convert is found before anything is written: standard
// output gets nothing, and no file is made.
TEST(CsvStreams, AnExportThatDoesNotConvertWritesNothing) {
  TempDir folder;
  std::vector<Record> records = manyRecords();
  records.push_back({"caf\xE9"});
  writeFileBytes(recordFilePath(folder.path()), formatRecords(records));
  Output output;
  std::string out;
  output.toStandardOutput = [&](std::string_view piece) {
    out.append(piece);
    return true;
  };
  EXPECT_EQ(run(folder, {"export", "-e", "UTF-8"}, systemFileSystem(), output), kFailed);
  EXPECT_EQ(out, "");
  EXPECT_NE(output.err.find("(record 60001, field 1): the byte E9 is not valid UTF-8"),
            std::string::npos)
      << output.err;
  EXPECT_EQ(
      run(folder, {"export", "-e", "UTF-8", folder.file("out.csv")}, systemFileSystem(), output),
      kFailed);
  EXPECT_EQ(folderContents(folder.path()), (std::vector<std::string>{"dBase"}));
}

// Standard output that cannot take the CSV ends the export at once.
TEST(CsvStreams, AnExportStopsWhenStandardOutputFails) {
  TempDir folder;
  writeFileBytes(recordFilePath(folder.path()), formatRecords(manyRecords()));
  Output output;
  int pieces = 0;
  output.toStandardOutput = [&](std::string_view) { return ++pieces < 2; };
  EXPECT_EQ(run(folder, {"export"}, systemFileSystem(), output), kFailed);
  EXPECT_EQ(pieces, 2);
  EXPECT_EQ(output.err, "kestrelbook-csv: cannot write to standard output\n");
}

}  // namespace
}  // namespace kestrel::csv
