// kestrelbook-csv on real files in a temporary folder: the round trip, the
// refusals that leave the record file as it was, and the command line.
#include "tools/csv_tool.h"

#include <gtest/gtest.h>

#include "config/configuration.h"
#include "store/record_file.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"

namespace kestrel::csv {
namespace {

const std::string kRecordFile = recordFilePath();

// A configuration with three columns, one of whose names needs quoting.
std::string threeColumnConfiguration() {
  Configuration config = defaultConfiguration();
  config.columnNames = {"title", "author, first", "year"};
  return formatConfiguration(config);
}

// Records of every kind the record file holds: empty fields, extra fields,
// quotes and commas, line-end-free bytes above 127, spaces kept.
const std::vector<Record> kVariedRecords = {
    {"Wuthering Heights", "Bront\xEB, Emily", "1847"},
    {"", "", ""},
    {"\"Quoted\"", " lead and trail ", "x\xC2\xADy"},
    {"Extra", "fields", "kept", "", "beyond", "the columns"},
    {"\xFF\x80", "a,b,,c", "\"\""},
};

struct ToolRun {
  int status;
  Output output;
};

ToolRun run(const std::vector<std::string>& args, FileSystem& files = systemFileSystem()) {
  ToolRun result{};
  result.status = runTool(args, files, result.output);
  return result;
}

TEST(CsvTool, ExportThenImportIntoAnEmptyFolderGivesTheSameRecordFile) {
  std::string csv;
  std::string original;
  {
    TempDir folder;
    writeFileBytes("Kestrelbook.cfg", threeColumnConfiguration());
    original = formatRecords(kVariedRecords);
    writeFileBytes(kRecordFile, original);
    ToolRun exported = run({"export"});
    ASSERT_EQ(exported.status, kDone) << exported.output.err;
    csv = exported.output.out;
    ASSERT_EQ(run({"export", "copy.csv"}).status, kDone);
    EXPECT_EQ(readFileBytes("copy.csv"), csv);
  }
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "title,\"author, first\",year,,,");
  TempDir empty;
  writeFileBytes("Kestrelbook.cfg", threeColumnConfiguration());
  writeFileBytes("in.csv", csv);
  ToolRun imported = run({"import", "in.csv"});
  ASSERT_EQ(imported.status, kDone) << imported.output.err;
  EXPECT_EQ(imported.output.out, "5 records added to " + kRecordFile + "\n");
  EXPECT_EQ(readFileBytes(kRecordFile), original);
}

TEST(CsvTool, ImportAppendsToTheRecordsThereAndExportNeedsNoConfigurationFile) {
  TempDir folder;
  writeFileBytes(kRecordFile, formatRecords({{"a", "b", "c", "d", "e", "f"}}));
  ToolRun exported = run({"export"});
  EXPECT_EQ(exported.output.out,
            "datum 1,datum 2,datum 3,datum 4,datum 5,datum 6\r\na,b,c,d,e,f\r\n");
  EXPECT_FALSE(pathExists("Kestrelbook.cfg"));  // that is the program's first start

  writeFileBytes("more.csv", "datum 1,datum 2,datum 3,datum 4,datum 5,datum 6\nx,y\n");
  ToolRun imported = run({"import", "more.csv"});
  EXPECT_EQ(imported.status, kDone);
  EXPECT_EQ(imported.output.out, "1 record added to " + kRecordFile + "\n");
  EXPECT_EQ(readFileBytes(kRecordFile),
            formatRecords({{"a", "b", "c", "d", "e", "f"}, {"x", "y", "", "", "", ""}}));
}

TEST(CsvTool, RefusesABadFileWithItsLineAndWritesNothing) {
  struct Case {
    std::string csv;
    std::string message;
  };
  const Case cases[] = {
      {"a,b\r\nc,\"never closed\r\nd\r\n", "bad.csv: line 2: a quoted field is not closed"},
      {"a,b\r\nc,\"two\r\nlines\"\r\n", "bad.csv: line 2: a field holds a line end"},
      {"a\r\nb\r\nc,\xC2\xAD\r\n", "bad.csv: line 3: a field equals the record separator"},
      {"a,b\"c\r\n", "bad.csv: line 1: a quote inside a field"},
      {"\"a\"b\r\n", "bad.csv: line 1: text after the closing quote"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const std::string before = formatRecords({{"kept", "", "", "", "", ""}});
    writeFileBytes(kRecordFile, before);
    writeFileBytes("bad.csv", c.csv);
    ToolRun imported = run({"import", "bad.csv"});
    EXPECT_EQ(imported.status, kFailed);
    EXPECT_EQ(imported.output.out, "");
    EXPECT_NE(imported.output.err.find("kestrelbook-csv: " + c.message), std::string::npos)
        << imported.output.err;
    EXPECT_NE(imported.output.err.find("nothing was imported\n"), std::string::npos);
    EXPECT_EQ(readFileBytes(kRecordFile), before);
  }
}

TEST(CsvTool, AFailedSaveLeavesTheRecordFileAsItWas) {
  const Fault faults[] = {Fault::kCreate, Fault::kAppend, Fault::kSync,
                          Fault::kClose,  Fault::kRename, Fault::kSyncFolder};
  for (Fault fault : faults) {
    TempDir folder;
    const std::string before = formatRecords({{"kept", "", "", "", "", ""}});
    writeFileBytes(kRecordFile, before);
    writeFileBytes("new.csv", "x\r\n");
    FaultyFileSystem files(fault);
    ToolRun imported = run({"import", "new.csv"}, files);
    EXPECT_EQ(imported.status, kFailed) << static_cast<int>(fault);
    EXPECT_EQ(imported.output.out, "");
    // A failure after the rename has replaced the file whole; before it, not at all.
    const std::string after = readFileBytes(kRecordFile);
    if (fault == Fault::kSyncFolder) {
      EXPECT_EQ(after, formatRecords({{"kept", "", "", "", "", ""}, {"x", "", "", "", "", ""}}));
    } else {
      EXPECT_EQ(after, before) << static_cast<int>(fault);
    }
  }
}

TEST(CsvTool, ImportIsRefusedWhileTheFolderIsLockedAndTakesTheLockItself) {
  TempDir folder;
  const std::string before = formatRecords({{"kept", "", "", "", "", ""}});
  writeFileBytes(kRecordFile, before);
  writeFileBytes("new.csv", "x\r\n");
  {
    // The lock a running copy of the program holds.
    Book running(systemFileSystem());
    ASSERT_TRUE(running.lock().ok());
    ToolRun refused = run({"import", "new.csv"});
    EXPECT_EQ(refused.status, kFailed);
    EXPECT_NE(refused.output.err.find("is using this folder"), std::string::npos);
    EXPECT_EQ(readFileBytes(kRecordFile), before);
    // Export only reads, and a save replaces the file whole, so it may run.
    EXPECT_EQ(run({"export"}).status, kDone);
  }
  // A crashed save's temporary file is removed once the lock is taken.
  const std::string stale = kRecordFile + ".new-999999-1";
  writeFileBytes(stale, "half a save");
  ToolRun imported = run({"import", "new.csv"});
  EXPECT_EQ(imported.status, kDone) << imported.output.err;
  EXPECT_FALSE(pathExists(stale));
  // The import let go of the lock when it ended.
  EXPECT_TRUE(Book(systemFileSystem()).lock().ok());
}

TEST(CsvTool, FailsWithoutTheDataFolderOrTheFile) {
  TempDir folder(false);
  writeFileBytes("new.csv", "x\r\n");
  ToolRun noFolder = run({"import", "new.csv"});
  EXPECT_EQ(noFolder.status, kFailed);
  EXPECT_NE(noFolder.output.err.find("the folder dBase must exist"), std::string::npos);
  ToolRun noFile = run({"import", "missing.csv"});
  EXPECT_EQ(noFile.status, kFailed);
  EXPECT_NE(noFile.output.err.find("cannot read missing.csv"), std::string::npos);
  ToolRun noExportFolder = run({"export", "nowhere/out.csv"});
  EXPECT_EQ(noExportFolder.status, kFailed);
  EXPECT_EQ(noExportFolder.output.out, "");
}

TEST(CsvTool, AWrongCommandLineIsAUsageError) {
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"import"}, {"import", "a", "b"}, {"export", "a", "b"}, {"list"}, {"--help", "x"},
  };
  TempDir folder;
  for (const auto& args : wrong) {
    ToolRun r = run(args);
    EXPECT_EQ(r.status, kUsage) << testing::PrintToString(args);
    EXPECT_EQ(r.output.out, "");
    EXPECT_NE(r.output.err.find("usage: kestrelbook-csv export [FILE]"), std::string::npos);
  }
  ToolRun help = run({"--help"});
  EXPECT_EQ(help.status, kDone);
  EXPECT_NE(help.output.out.find("import FILE"), std::string::npos);
  ToolRun version = run({"--version"});
  EXPECT_EQ(version.status, kDone);
  EXPECT_EQ(version.output.out.rfind("kestrelbook-csv ", 0), 0u);
  EXPECT_FALSE(pathExists(kRecordFile));
}

}  // namespace
}  // namespace kestrel::csv
