// The Windows programs under Wine on their command lines, against the POSIX
// program: kestrelbook's --help, --version and refused arguments must answer
// the same, and touch no file, in an empty folder and in one with a book;
// kestrelbook-csv writes the NUL device where it is. Run by
// scripts/test-windows with the sessions, which names the Windows program in
// KESTREL_WINDOWS_PROGRAM; kestrelbook-csv.exe lies beside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/command_line_runs.h"
#include "tests/wine_program.h"

namespace kestrel {
namespace {

// Wine starts slowly, the first time in a prefix most of all.
constexpr milliseconds kWinePatience{60000};

std::string windowsProgram(const char* name) {
  const std::filesystem::path program = requiredEnvironment("KESTREL_WINDOWS_PROGRAM");
  return (program.parent_path() / name).string();
}

// A standard stream of a Windows program in text mode ends its lines in CR LF.
std::string lineFeeds(std::string text) {
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) {
    text.erase(at, 1);
  }
  return text;
}

TEST(WineCommandLine, AnswersAsThePosixProgramAndTouchesNothing) {
  const std::string windows = windowsProgram("kestrelbook.exe");
  for (const bool withBook : {false, true}) {
    for (const CommandLineCase& c : kCommandLineCases) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(c.args)
                                      << (withBook ? " with a book" : " in an empty folder"));
      std::vector<std::string> posixCommand = {KESTRELBOOK_PROGRAM};
      std::vector<std::string> wineCommand = {wineProgram(), windows};
      posixCommand.insert(posixCommand.end(), c.args.begin(), c.args.end());
      wineCommand.insert(wineCommand.end(), c.args.begin(), c.args.end());
      const TempDir posixFolder(withBook);
      fillFolder(posixFolder, withBook);
      const CommandLineRun posix = runCommandLine(posixCommand, posixFolder.path());
      const TempDir wineFolder(withBook);
      fillFolder(wineFolder, withBook);
      const FolderFiles before = folderFiles(wineFolder.path());
      const CommandLineRun onWine = runCommandLine(wineCommand, wineFolder.path(), kWinePatience);
      EXPECT_EQ(posix.ending, Ending::exited(c.status));
      EXPECT_EQ(onWine.ending, posix.ending);
      EXPECT_EQ(onWine.out, posix.out);
      EXPECT_EQ(lineFeeds(onWine.err), posix.err);
      EXPECT_EQ(folderFiles(wineFolder.path()), before);
    }
  }
}

// NUL is a device: written where it is, never replaced, and no new file is
// left beside where it would have been made.
TEST(WineCommandLine, CsvExportWritesTheNullDeviceWhereItIs) {
  const TempDir folder;
  fillFolder(folder, true);
  const FolderFiles before = folderFiles(folder.path());
  const CommandLineRun run =
      runCommandLine({wineProgram(), windowsProgram("kestrelbook-csv.exe"), "export", "NUL"},
                     folder.path(), kWinePatience);
  EXPECT_EQ(run.ending, Ending::exited(0)) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(folderFiles(folder.path()), before);
}

}  // namespace
}  // namespace kestrel
