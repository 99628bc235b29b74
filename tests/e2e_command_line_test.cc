// The real program's command line: --help and --version answer, anything but
// no argument at all is refused, and neither reads, creates nor locks a file,
// in an empty folder or in one with a book.
#include <gtest/gtest.h>

#include "book/book.h"
#include "tests/command_line_runs.h"

namespace kestrel {
namespace {

TEST(EndToEndCommandLine, AnswersWithoutTouchingTheFolder) {
  for (const bool withBook : {false, true}) {
    for (const CommandLineCase& c : kCommandLineCases) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(c.args)
                                      << (withBook ? " with a book" : " in an empty folder"));
      TempDir folder(withBook);
      fillFolder(folder, withBook);
      const FolderFiles before = folderFiles(folder.path());
      std::vector<std::string> command = {KESTRELBOOK_PROGRAM};
      command.insert(command.end(), c.args.begin(), c.args.end());
      const CommandLineRun run = runCommandLine(command, folder.path());
      EXPECT_EQ(run.ending, Ending::exited(c.status));
      if (c.outEnd.empty()) {
        EXPECT_EQ(run.out, c.out);
      } else {
        EXPECT_TRUE(run.out.starts_with(c.out) && run.out.ends_with(c.outEnd)) << run.out;
      }
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(folderFiles(folder.path()), before);
      // Nor is the folder left locked.
      EXPECT_TRUE(Book(systemFileSystem(), folder.path()).lock().ok());
    }
  }
}

// Without arguments it starts as ever: here, without a terminal, it writes
// the default configuration and stops for want of a keyboard.
TEST(EndToEndCommandLine, NoArgumentStartsTheProgram) {
  TempDir folder;
  const CommandLineRun run = runCommandLine({KESTRELBOOK_PROGRAM}, folder.path());
  EXPECT_EQ(run.ending, Ending::exited(1));
  EXPECT_NE(run.out.find("Error: no console keyboard"), std::string::npos) << run.out;
  EXPECT_TRUE(pathExists(folder.file("Kestrelbook.cfg")));
}

}  // namespace
}  // namespace kestrel
