// Every failure of kestrelbook-csv to open, read, create or write a file
// names the file and the system's reason; the hint about dBase comes only
// where the folder is missing, and an export without it is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "store/record_file.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"
#include "tools/csv_tool.h"

namespace kestrel::csv {
namespace {

namespace fs = std::filesystem;

// One run of the tool that must fail: how the folder is changed first, the arguments, the fault
// injected into file access, and the exact text expected on standard error.
struct FailureCase {
  const char* name;
  // Runs after the record file and new.csv are written and before the folder's contents are
  // recorded, so whatever it removes or adds is part of the state the failed run must leave alone;
  // null leaves the folder as set up.
  std::function<void(const TempDir&)> prepare;  // in a folder with dBase and one record
  std::vector<std::string> args;                // "<dir>" stands for the folder's path
  // With kNone, the failure comes only from the folder's real state or the arguments.
  Fault fault;
  // Leaves out the "kestrelbook-csv: " prefix and the final line feed, which the test adds before
  // comparing.
  std::string message;  // the whole of standard error, "<dir>" again the folder
};

// Only the two cases that remove dBase expect the hint that the folder must exist, and every
// message closes by saying nothing was imported or exported.
const FailureCase kCases[] = {
    {"import of a missing file",
     nullptr,
     {"import", "<dir>/missing.csv"},
     Fault::kNone,
     "cannot read <dir>/missing.csv: No such file or directory; nothing was imported"},
    {"import of a folder",
     nullptr,
     {"import", "<dir>/dBase"},
     Fault::kNone,
     "cannot read <dir>/dBase: a folder, not a regular file; nothing was imported"},
    {"import of a file whose read breaks off",
     nullptr,
     {"import", "<dir>/new.csv"},
     Fault::kRead,
     "cannot read <dir>/new.csv: Input/output error; nothing was imported"},
    {"import without dBase",
     [](const TempDir& dir) { fs::remove_all(dir.file("dBase")); },
     {"import", "<dir>/new.csv"},
     Fault::kNone,
     "cannot create the record file <dir>/dBase/Kestrelbook.txt: No such file or directory (the "
     "folder dBase must exist); nothing was imported"},
    {"import into a dBase closed to new files",
     nullptr,
     {"import", "<dir>/new.csv"},
     Fault::kCreate,
     "cannot create the record file <dir>/dBase/Kestrelbook.txt: Permission denied; nothing was "
     "imported"},
    {"import onto a full disk",
     nullptr,
     {"import", "<dir>/new.csv"},
     Fault::kNoSpace,
     "cannot write the record file <dir>/dBase/Kestrelbook.txt: No space left on device; nothing "
     "was imported"},
    {"configuration that is a folder",
     [](const TempDir& dir) { fs::create_directory(dir.file("Kestrelbook.cfg")); },
     {"import", "<dir>/new.csv"},
     Fault::kNone,
     "<dir>/Kestrelbook.cfg: a folder, not a regular file; nothing was imported"},
    {"export without dBase",
     [](const TempDir& dir) { fs::remove_all(dir.file("dBase")); },
     {"export", "<dir>/out.csv"},
     Fault::kNone,
     "there is no folder <dir>/dBase here (the folder dBase must exist); nothing was exported"},
    {"export of a record file whose read breaks off",
     nullptr,
     {"export", "<dir>/out.csv"},
     Fault::kRead,
     "cannot read the record file <dir>/dBase/Kestrelbook.txt: Input/output error; nothing was "
     "exported"},
    {"export into a missing folder",
     nullptr,
     {"export", "<dir>/nowhere/out.csv"},
     Fault::kNone,
     "cannot create <dir>/nowhere/out.csv: No such file or directory; nothing was exported"},
    {"export onto a full disk",
     nullptr,
     {"export", "<dir>/out.csv"},
     Fault::kNoSpace,
     "cannot write <dir>/out.csv: No space left on device; nothing was exported"},
};

// Replaces each "<dir>" with the folder's path, searching again from the start after each
// replacement; for example, "<dir>/out.csv" in a folder /tmp/k becomes "/tmp/k/out.csv".
std::string inFolder(std::string text, const TempDir& dir) {
  for (std::size_t at; (at = text.find("<dir>")) != std::string::npos;) {
    // 5 is the length of "<dir>".
    text.replace(at, 5, dir.path());
  }
  return text;
}

TEST(CsvFailures, EachNamesTheFileAndTheReasonAndWritesNothing) {
  // A single record whose first field is "kept", compared byte for byte after each failure.
  const std::string records = formatRecords({{"kept", "", "", "", "", ""}});
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFileBytes(recordFilePath(dir.path()), records);
    // A one-row CSV, so an import fails only through its case's setup or fault.
    writeFileBytes(dir.file("new.csv"), "x\r\n");
    if (c.prepare) {
      c.prepare(dir);
    }
    // Taken after prepare, so this checks that the failed run added and removed no entry in the
    // folder.
    const std::vector<std::string> before = folderContents(dir.path());
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
      args.push_back(inFolder(arg, dir));
    }
    FaultyFileSystem files(c.fault);
    Output output;
    // Both streams are checked: the failure must print only its one error line.
    EXPECT_EQ(runTool(args, files, dir.path(), output), kFailed);
    EXPECT_EQ(output.err, "kestrelbook-csv: " + inFolder(c.message, dir) + "\n");
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(folderContents(dir.path()), before);
    // Skipped in the two cases that remove dBase; otherwise the record file must be unchanged and
    // must be dBase's only entry, so no partial or extra file is left there.
    if (pathExists(dir.file("dBase"))) {
      EXPECT_EQ(readFileBytes(recordFilePath(dir.path())), records);
      EXPECT_EQ(folderContents(dir.file("dBase")), std::vector<std::string>{"Kestrelbook.txt"});
    }
  }
}

// An empty book is a book: its export is the header row alone.
TEST(CsvFailures, AnEmptyBookInAnExistingFolderExportsItsHeader) {
  TempDir dir;
  Output output;
  // Real file access with no fault, and no output path, so the export goes to standard output.
  EXPECT_EQ(runTool({"export"}, systemFileSystem(), dir.path(), output), kDone);
  // Six header fields ended by CR LF, and no record rows after them.
  EXPECT_EQ(output.out, "datum 1,datum 2,datum 3,datum 4,datum 5,datum 6\r\n");
  EXPECT_EQ(output.err, "");
}

}  // namespace
}  // namespace kestrel::csv
