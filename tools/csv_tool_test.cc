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

// A configuration with three columns, one of whose names needs quoting.
std::string threeColumnConfiguration() {
  // The second column name holds a comma, so an export must quote it in the header.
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

// Runs the tool on the book in the folder; the arguments that end in ".csv"
// are files in the folder too, passed by their paths.
ToolRun run(const TempDir& folder, std::vector<std::string> args,
            FileSystem& files = systemFileSystem()) {
  // Options and commands stay as they are, but "nowhere/out.csv" also ends in ".csv" and becomes a
  // path under a subfolder.
  for (std::string& arg : args) {
    if (arg.ends_with(".csv")) {
      arg = folder.file(arg);
    }
  }
  // Output's callbacks are left empty, so there is no progress line and standard output collects
  // in out.
  ToolRun result{};
  result.status = runTool(args, files, folder.path(), result.output);
  return result;
}

// An expected message that begins with a file's name, as the tool prints it
// when run(folder, ...) ran it: "bad.csv" is the file's path in the folder,
// "<records>" the book's record file.
std::string named(const TempDir& folder, const std::string& message) {
  // "<records>" stands for the path of the book's record file.
  const std::string records = "<records>";
  if (message.starts_with(records)) {
    return recordFilePath(folder.path()) + message.substr(records.size());
  }
  return message.starts_with("bad.csv") ? folder.file(message) : message;
}

TEST(CsvTool, ExportThenImportIntoAnEmptyFolderGivesTheSameRecordFile) {
  std::string csv;
  std::string original;
  {
    TempDir folder;
    writeFileBytes(folder.file("Kestrelbook.cfg"), threeColumnConfiguration());
    // The record file's bytes are compared at the end, so everything that formatRecords wrote must
    // come back unchanged.
    original = formatRecords(kVariedRecords);
    writeFileBytes(recordFilePath(folder.path()), original);
    ToolRun exported = run(folder, {"export"});
    ASSERT_EQ(exported.status, kDone) << exported.output.err;
    csv = exported.output.out;
    // An export to a file writes the same bytes as one to standard output.
    ASSERT_EQ(run(folder, {"export", "copy.csv"}).status, kDone);
    EXPECT_EQ(readFileBytes(folder.file("copy.csv")), csv);
  }
  // The header is padded to six fields, the width of the longest record, and the name holding a
  // comma is quoted.
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "title,\"author, first\",year,,,");
  TempDir empty;
  writeFileBytes(empty.file("Kestrelbook.cfg"), threeColumnConfiguration());
  writeFileBytes(empty.file("in.csv"), csv);
  ToolRun imported = run(empty, {"import", "in.csv"});
  ASSERT_EQ(imported.status, kDone) << imported.output.err;
  // Five records are added from six CSV rows, because the header row is skipped.
  EXPECT_EQ(imported.output.out, "5 records added to " + recordFilePath(empty.path()) + "\n");
  EXPECT_EQ(readFileBytes(recordFilePath(empty.path())), original);
}

TEST(CsvTool, ImportAppendsToTheRecordsThereAndExportNeedsNoConfigurationFile) {
  TempDir folder;
  // There is no configuration file, so the column names are the default "datum 1" to "datum 6", as
  // the export shows.
  writeFileBytes(recordFilePath(folder.path()), formatRecords({{"a", "b", "c", "d", "e", "f"}}));
  ToolRun exported = run(folder, {"export"});
  EXPECT_EQ(exported.output.out,
            "datum 1,datum 2,datum 3,datum 4,datum 5,datum 6\r\na,b,c,d,e,f\r\n");
  EXPECT_FALSE(pathExists(folder.file("Kestrelbook.cfg")));  // that is the program's first start

  // The header uses LF line ends and is still skipped; "x,y" is padded to six fields.
  writeFileBytes(folder.file("more.csv"), "datum 1,datum 2,datum 3,datum 4,datum 5,datum 6\nx,y\n");
  ToolRun imported = run(folder, {"import", "more.csv"});
  EXPECT_EQ(imported.status, kDone);
  EXPECT_EQ(imported.output.out, "1 record added to " + recordFilePath(folder.path()) + "\n");
  EXPECT_EQ(readFileBytes(recordFilePath(folder.path())),
            formatRecords({{"a", "b", "c", "d", "e", "f"}, {"x", "y", "", "", "", ""}}));
}

TEST(CsvTool, RefusesABadFileWithItsLineAndFieldAndWritesNothing) {
  struct Case {
    std::string csv;
    std::string message;
  };
  // Each message gives the line where the bad field begins and the field's number counted from 1.
  // Whatever the fault, out stays empty and the record file keeps its bytes.
  const Case cases[] = {
      {"a,b\r\nc,\"open\r\nd\r\n", "bad.csv: line 2, field 2: a quoted field is not closed"},
      {"a,b\r\nc,\"two\r\nlines\"\r\n", "bad.csv: line 2, field 2: a field holds a line end"},
      {"a\r\nb\r\nc,\xC2\xAD\r\n", "bad.csv: line 3, field 2: a field equals the record separator"},
      {"a,b\"c\r\n", "bad.csv: line 1, field 2: a quote inside a field"},
      {"a\r\n\"b\"c\r\n", "bad.csv: line 2, field 1: text after the closing quote"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const std::string before = formatRecords({{"kept", "", "", "", "", ""}});
    writeFileBytes(recordFilePath(folder.path()), before);
    writeFileBytes(folder.file("bad.csv"), c.csv);
    ToolRun imported = run(folder, {"import", "bad.csv"});
    EXPECT_EQ(imported.status, kFailed);
    EXPECT_EQ(imported.output.out, "");
    EXPECT_NE(imported.output.err.find("kestrelbook-csv: " + named(folder, c.message)),
              std::string::npos)
        << imported.output.err;
    EXPECT_NE(imported.output.err.find("nothing was imported\n"), std::string::npos);
    EXPECT_EQ(readFileBytes(recordFilePath(folder.path())), before);
  }
}

TEST(CsvTool, AFailedSaveLeavesTheRecordFileAsItWas) {
  // One fault is injected at each step of the save: creating the new file, appending, syncing,
  // closing, renaming and syncing the folder.
  const Fault faults[] = {Fault::kCreate, Fault::kAppend, Fault::kSync,
                          Fault::kClose,  Fault::kRename, Fault::kSyncFolder};
  for (Fault fault : faults) {
    TempDir folder;
    const std::string before = formatRecords({{"kept", "", "", "", "", ""}});
    writeFileBytes(recordFilePath(folder.path()), before);
    writeFileBytes(folder.file("new.csv"), "x\r\n");
    FaultyFileSystem files(fault);
    ToolRun imported = run(folder, {"import", "new.csv"}, files);
    EXPECT_EQ(imported.status, kFailed) << static_cast<int>(fault);
    EXPECT_EQ(imported.output.out, "");
    // A failure after the rename has replaced the file whole; before it, not at all.
    const std::string after = readFileBytes(recordFilePath(folder.path()));
    // The folder sync comes after the rename, so the file already holds the new records even
    // though the run reports kFailed.
    if (fault == Fault::kSyncFolder) {
      EXPECT_EQ(after, formatRecords({{"kept", "", "", "", "", ""}, {"x", "", "", "", "", ""}}));
    } else {
      EXPECT_EQ(after, before) << static_cast<int>(fault);
    }
  }
}

// Rewrites the record file, as another program would, just before the
// first new file is created: between the tool's read and its save.
class WriterBeforeTheSave : public FileSystemWrapper {
 public:
  // Wraps the real file system and changes only createTemporary.
  WriterBeforeTheSave(const std::string& recordFile, std::string other)
      : FileSystemWrapper(systemFileSystem()), recordFile_(recordFile), other_(std::move(other)) {}
  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override {
    // other_ is cleared after the first write, so only the first createTemporary rewrites the
    // record file.
    if (!other_.empty()) {
      writeFileBytes(recordFile_, other_);
      other_.clear();
    }
    return FileSystemWrapper::createTemporary(target, file);
  }

 private:
  std::string recordFile_;
  std::string other_;
};

TEST(CsvTool, ImportKeepsAVersionAnotherProgramWroteMeanwhile) {
  TempDir folder;
  const std::string recordFile = recordFilePath(folder.path());
  writeFileBytes(recordFile, formatRecords({{"kept", "", "", "", "", ""}}));
  writeFileBytes(folder.file("new.csv"), "x\r\n");
  WriterBeforeTheSave files(recordFile, formatRecords({{"other"}}));
  ToolRun imported = run(folder, {"import", "new.csv"}, files);
  EXPECT_EQ(imported.status, kDone);
  // The import still saves its own result, the old record plus "x", without merging the other
  // version. It keeps the other program's bytes beside the file, says so on err and still exits
  // kDone.
  EXPECT_EQ(readFileBytes(recordFile),
            formatRecords({{"kept", "", "", "", "", ""}, {"x", "", "", "", "", ""}}));
  EXPECT_EQ(readFileBytes(recordFile + ".other-version-1"), formatRecords({{"other"}}));
  EXPECT_EQ(imported.output.err, "kestrelbook-csv: another program changed " + recordFile +
                                     " while the import ran; its version is kept in " + recordFile +
                                     ".other-version-1\n");
}

TEST(CsvTool, ImportIsRefusedWhileTheFolderIsLockedAndTakesTheLockItself) {
  TempDir folder;
  const std::string before = formatRecords({{"kept", "", "", "", "", ""}});
  writeFileBytes(recordFilePath(folder.path()), before);
  writeFileBytes(folder.file("new.csv"), "x\r\n");
  {
    // The lock a running copy of the program holds.
    Book running(systemFileSystem(), folder.path());
    ASSERT_TRUE(running.lock().ok());
    ToolRun refused = run(folder, {"import", "new.csv"});
    EXPECT_EQ(refused.status, kFailed);
    EXPECT_NE(refused.output.err.find("is using this folder"), std::string::npos);
    EXPECT_EQ(readFileBytes(recordFilePath(folder.path())), before);
    // Export only reads, and a save replaces the file whole, so it may run.
    EXPECT_EQ(run(folder, {"export"}).status, kDone);
  }
  // A crashed save's temporary file is removed once the lock is taken.
  const std::string stale = recordFilePath(folder.path()) + ".new-999999-1";
  writeFileBytes(stale, "half a save");
  ToolRun imported = run(folder, {"import", "new.csv"});
  EXPECT_EQ(imported.status, kDone) << imported.output.err;
  EXPECT_FALSE(pathExists(stale));
  // The import let go of the lock when it ended.
  EXPECT_TRUE(Book(systemFileSystem(), folder.path()).lock().ok());
}

// The expected messages show three failures: a missing data folder, a missing input file, and an
// export whose target folder does not exist, which writes nothing to out.
TEST(CsvTool, FailsWithoutTheDataFolderOrTheFile) {
  TempDir folder(false);
  writeFileBytes(folder.file("new.csv"), "x\r\n");
  ToolRun noFolder = run(folder, {"import", "new.csv"});
  EXPECT_EQ(noFolder.status, kFailed);
  EXPECT_NE(noFolder.output.err.find("the folder dBase must exist"), std::string::npos);
  ToolRun noFile = run(folder, {"import", "missing.csv"});
  EXPECT_EQ(noFile.status, kFailed);
  EXPECT_NE(noFile.output.err.find("cannot read " + folder.file("missing.csv")), std::string::npos);
  ToolRun noExportFolder = run(folder, {"export", "nowhere/out.csv"});
  EXPECT_EQ(noExportFolder.status, kFailed);
  EXPECT_EQ(noExportFolder.output.out, "");
}

// The option sets of a round trip, each with records its code page can hold.
TEST(CsvTool, ExportThenImportWithTheSameOptionsGivesTheSameRecordFile) {
  // anyBytes adds fields holding ';' and a tab, which need quoting under those delimiters, and
  // bytes above 127 that the code pages below can hold. The UTF-8 records are used only with -e
  // UTF-8.
  std::vector<Record> anyBytes = kVariedRecords;
  anyBytes.push_back({"semi;colon", "tab\there", "caf\x82 \xE9"});
  const std::vector<Record> utf8 = {
      {"caf\xC3\xA9; \"bar\"", "\xE2\x82\xAC 5,50", "\t"},
      {"", "\xF0\x9F\x93\x9A", "x\xC2\xADy"},
  };
  struct Case {
    std::vector<std::string> options;
    const std::vector<Record>* records;
  };
  const Case cases[] = {
      {{}, &anyBytes},
      {{"-d", ";"}, &anyBytes},
      {{"-t"}, &anyBytes},
      {{"--delimiter=|", "--bom"}, &anyBytes},
      {{"-e", "CP850"}, &anyBytes},
      {{"-e", "CP850", "--bom"}, &anyBytes},
      {{"-d", ";", "-e", "CP1252"}, &anyBytes},
      {{"-d", "tab", "-e", "ISO-8859-1"}, &anyBytes},
      {{"-e", "UTF-8", "--bom", "-d", ";"}, &utf8},
  };
  // Each case exports with its options, imports the result into a fresh folder with the same
  // options, and compares the record files byte for byte.
  for (const Case& c : cases) {
    const std::string original = formatRecords(*c.records);
    std::string csv;
    {
      TempDir folder;
      writeFileBytes(folder.file("Kestrelbook.cfg"), threeColumnConfiguration());
      writeFileBytes(recordFilePath(folder.path()), original);
      std::vector<std::string> args = {"export"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back("out.csv");
      ToolRun exported = run(folder, args);
      ASSERT_EQ(exported.status, kDone) << exported.output.err;
      csv = readFileBytes(folder.file("out.csv"));
    }
    TempDir empty;
    writeFileBytes(empty.file("Kestrelbook.cfg"), threeColumnConfiguration());
    writeFileBytes(empty.file("in.csv"), csv);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("in.csv");
    ToolRun imported = run(empty, args);
    ASSERT_EQ(imported.status, kDone) << imported.output.err;
    EXPECT_EQ(readFileBytes(recordFilePath(empty.path())), original)
        << testing::PrintToString(c.options);
  }
}

TEST(CsvTool, ASpreadsheetsFileComesInConvertedWithItsHeaderSkipped) {
  TempDir folder;
  Configuration config = defaultConfiguration();
  // The column names are in code-page bytes while the sheet's header is UTF-8 behind a byte-order
  // mark. The header is found only after conversion, and the lowercase "cp850" is accepted as an
  // encoding name.
  config.columnNames = {
      "Stra\xE1"
      "e",
      "Ort"};  // Straße in code page 850
  writeFileBytes(folder.file("Kestrelbook.cfg"), formatConfiguration(config));
  writeFileBytes(folder.file("sheet.csv"),
                 "\xEF\xBB\xBFStra\xC3\x9F"
                 "e;Ort\r\n\"Hauptstra\xC3\x9F"
                 "e 1\nHof\";K\xC3\xB6ln\r\n");
  ToolRun imported = run(
      folder, {"import", "-d", ";", "--encoding", "cp850", "--line-breaks", "space", "sheet.csv"});
  ASSERT_EQ(imported.status, kDone) << imported.output.err;
  // The LF inside the quoted field became one space, and the UTF-8 characters were turned into
  // their code-page bytes.
  EXPECT_EQ(readFileBytes(recordFilePath(folder.path())), formatRecords({{"Hauptstra\xE1"
                                                                          "e 1 Hof",
                                                                          "K\x94ln"}}));
  ToolRun exported = run(folder, {"export", "-e", "CP850", "--bom"});
  // The export uses the default comma, so no field needs quoting; the mark and the UTF-8 text come
  // back.
  EXPECT_EQ(exported.output.out,
            "\xEF\xBB\xBFStra\xC3\x9F"
            "e,Ort\r\nHauptstra\xC3\x9F"
            "e 1 Hof,K\xC3\xB6ln\r\n");
}

TEST(CsvTool, RefusesWhatDoesNotConvertAndWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string csv;
    int status;
    std::string message;
  };
  // The import cases cover a field that is not UTF-8 and a character missing from the code page,
  // each with its line and field. Both UTF-16 marks are refused, with or without -e. The export
  // case names the record file's own line, record and field.
  const Case cases[] = {
      {{"import", "-e", "CP850", "bad.csv"},
       "a\r\nok,caf\xE9\r\n",
       kFailed,
       "bad.csv: line 2, field 2: the byte E9 is not valid UTF-8"},
      {{"import", "-e", "CP850", "bad.csv"},
       "a\r\n\"x\",\"\xE2\x82\xAC\"\r\n",
       kFailed,
       "bad.csv: line 2, field 2: the character \"\xE2\x82\xAC\" (U+20AC) is not in CP850"},
      {{"import", "bad.csv"},
       "\xFF\xFE"
       "a\0,\0b\0",
       kFailed,
       "bad.csv: line 1: the file begins with the byte-order mark FF FE of UTF-16"},
      {{"import", "-e", "CP850", "bad.csv"},
       "\xFE\xFF\0a",
       kFailed,
       "bad.csv: line 1: the file begins with the byte-order mark FE FF of UTF-16"},
      {{"export", "-e", "UTF-8", "out.csv"},
       "",
       kFailed,
       "<records>: line 5 (record 2, field 1): the byte FF is not valid UTF-8"},
      {{"import", "-e", "UTF-16", "bad.csv"},
       "x\r\n",
       kUsage,
       "unknown encoding UTF-16; the encodings: CP437 CP850 CP852 CP866 CP1250 CP1251 CP1252 "
       "ISO-8859-1 ISO-8859-15 UTF-8\n"},
      {{"export", "--encoding=latin1", "out.csv"}, "", kUsage, "unknown encoding latin1;"},
      {{"import", "-d", "\"", "bad.csv"},
       "x\r\n",
       kUsage,
       "the delimiter cannot be a quote or a line end"},
      {{"import", "-d", "\n", "bad.csv"},
       "x\r\n",
       kUsage,
       "the delimiter cannot be a quote or a line end"},
      {{"export", "--delimiter=\r", "out.csv"},
       "",
       kUsage,
       "the delimiter cannot be a quote or a line end"},
      {{"export", "-d", ";;", "out.csv"},
       "",
       kUsage,
       "the delimiter must be one ASCII character, or tab: ;;"},
      {{"export", "-d", "\xC2\xA7", "out.csv"},
       "",
       kUsage,
       "the delimiter must be one ASCII character"},
      {{"export", "-d"}, "", kUsage, "-d needs a value"},
      {{"export", "--line-breaks", "space", "out.csv"}, "", kUsage, "unknown option --line-breaks"},
      {{"import", "--line-breaks", "drop", "bad.csv"},
       "x\r\n",
       kUsage,
       "--line-breaks takes the value space"},
      {{"import", "-x", "bad.csv"}, "x\r\n", kUsage, "unknown option -x for import"},
  };
  // The second record's first field is on line 5: three fields and a separator before it.
  const std::string before = formatRecords({{"ok", "\xC3\xA9", ""}, {"\xFF", "", ""}});
  for (const Case& c : cases) {
    TempDir folder;
    writeFileBytes(folder.file("Kestrelbook.cfg"), threeColumnConfiguration());
    writeFileBytes(recordFilePath(folder.path()), before);
    // Only imports get an input file. For exports, out.csv must not exist after the run: a failed
    // export leaves no file.
    if (c.args[0] == "import") {
      writeFileBytes(folder.file("bad.csv"), c.csv);
    }
    ToolRun r = run(folder, c.args);
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(r.output.out, "");
    EXPECT_NE(r.output.err.find("kestrelbook-csv: " + named(folder, c.message)), std::string::npos)
        << r.output.err;
    // The record file keeps its bytes in every case, whether the failure is a usage error or a
    // conversion.
    EXPECT_EQ(readFileBytes(recordFilePath(folder.path())), before);
    EXPECT_FALSE(pathExists(folder.file("out.csv")));
  }
  // The column names are converted too.
  TempDir folder;
  Configuration config = defaultConfiguration();
  // The column names are converted before anything is written; the error names the configuration
  // file and the column's number counted from 1.
  config.columnNames = {"ok", "caf\xE9"};
  writeFileBytes(folder.file("Kestrelbook.cfg"), formatConfiguration(config));
  ToolRun r = run(folder, {"export", "-e", "UTF-8", "out.csv"});
  EXPECT_EQ(r.status, kFailed);
  EXPECT_NE(r.output.err.find("Kestrelbook.cfg: column name 2: the byte E9 is not valid UTF-8"),
            std::string::npos)
      << r.output.err;
  EXPECT_FALSE(pathExists(folder.file("out.csv")));
}

TEST(CsvTool, AWrongCommandLineIsAUsageError) {
  // The cases are no command, import without a file, import or export with two files, an unknown
  // command, and --help with an argument.
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"import"}, {"import", "a", "b"}, {"export", "a", "b"}, {"list"}, {"--help", "x"},
  };
  TempDir folder;
  for (const auto& args : wrong) {
    ToolRun r = run(folder, args);
    EXPECT_EQ(r.status, kUsage) << testing::PrintToString(args);
    EXPECT_EQ(r.output.out, "");
    EXPECT_NE(r.output.err.find("usage: kestrelbook-csv export "), std::string::npos);
  }
  // --help prints the usage text, then the help text, to out and exits kDone.
  ToolRun help = run(folder, {"--help"});
  EXPECT_EQ(help.status, kDone);
  EXPECT_NE(help.output.out.find("import FILE"), std::string::npos);
  // The two common cases, as examples.
  EXPECT_NE(help.output.out.find("kestrelbook-csv import -d ';' -e CP1252 sheet.csv"),
            std::string::npos);
  EXPECT_NE(help.output.out.find("kestrelbook-csv export -e CP850 --bom books.csv"),
            std::string::npos);
  ToolRun version = run(folder, {"--version"});
  EXPECT_EQ(version.status, kDone);
  EXPECT_EQ(version.output.out.rfind("kestrelbook-csv ", 0), 0u);
  // None of these runs, not even --help or --version, created a record file.
  EXPECT_FALSE(pathExists(recordFilePath(folder.path())));
}

}  // namespace
}  // namespace kestrel::csv
