// A long load or save of the record file says how far it is, on a terminal
// only, and erases its line before the next screen's text; a quick one
// writes nothing more.
#include <gtest/gtest.h>

#include <string>

#include "base/progress_line.h"
#include "screens/program.h"
#include "store/record_file.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"
#include "testing/terminal_model.h"
#include "testing/test_program.h"

namespace kestrel {
namespace {

struct ProgressCase {
  const char* name;
  std::chrono::milliseconds pause;  // before each read and each write
  bool terminal;                    // the console's output is a terminal
  bool shown;
};

TEST(Progress, ALongLoadOrSaveShowsItsLineOnATerminalAndErasesIt) {
  const ProgressCase cases[] = {
      {"slow, on a terminal", std::chrono::milliseconds(700), true, true},
      {"slow, to a file", std::chrono::milliseconds(700), false, false},
      {"quick, on a terminal", std::chrono::milliseconds(0), true, false},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string book = formatRecords({{"Ann"}, {"Bo"}});
    writeFileBytes(dir.file("dBase/Kestrelbook.txt"), book);
    SlowFileSystem files(c.pause);
    TestProgram test(files, dir.path());
    if (c.terminal) {
      test.console.showProgress();
    }
    loadRecords(test.program);
    const std::string path = test.book.recordFilePath();
    const std::string read = test.console.progress();
    test.book.records.append({"Cy"});
    saveRecords(test.program);
    const std::string saved = test.console.progress().substr(read.size());
    EXPECT_EQ(test.console.transcript(), "") << "the screens' text is as ever";
    if (!c.shown) {
      EXPECT_EQ(test.console.progress(), "");
      continue;
    }
    EXPECT_TRUE(read.starts_with("\rReading " + path + ": ")) << read;
    EXPECT_NE(read.find(" of " + std::to_string(book.size()) + " bytes"), std::string::npos)
        << read;
    EXPECT_TRUE(read.ends_with("\x1b[K\r\x1b[K")) << "the line is erased at the end";
    EXPECT_TRUE(saved.starts_with("\rSaving " + path + ": ")) << saved;
    EXPECT_TRUE(saved.ends_with("\r\x1b[K")) << saved;
  }
}

// In a narrow window the line never wraps: each row is cut to the width less
// one column, so the erase at the end takes all of it and the screen after a
// slow load and save holds nothing of it.
TEST(Progress, ANarrowWindowKeepsNoRowOfTheLine) {
  for (const std::size_t columns : {10, 20, 30}) {
    SCOPED_TRACE(columns);
    TempDir dir;
    writeFileBytes(dir.file("dBase/Kestrelbook.txt"), formatRecords({{"Ann"}, {"Bo"}}));
    SlowFileSystem files(std::chrono::milliseconds(700));
    TestProgram test(files, dir.path());
    test.console.showProgress(columns);
    loadRecords(test.program);
    test.book.records.append({"Cy"});
    saveRecords(test.program);
    ASSERT_NE(test.console.progress().find("\rSav"), std::string::npos);
    terminal::TerminalModel screen(columns);
    screen.write("> ");
    screen.write(test.console.progress());
    screen.write("next");
    EXPECT_EQ(screen.rows(), (std::vector<std::string>{"next"})) << test.console.progress();
    EXPECT_EQ(screen.faults(), "");
  }
}

TEST(Progress, ByteCountsAreGivenInTheTotalsUnit) {
  EXPECT_EQ(byteProgress(1'900'000'000, 4'600'000'000), "1.9 of 4.6 GB");
  EXPECT_EQ(byteProgress(12'400'000, 310'000'000), "12 of 310 MB");
  EXPECT_EQ(byteProgress(0, 18), "0 of 18 bytes");
  EXPECT_EQ(byteProgress(5'000, 0), "5 kB");
}

}  // namespace
}  // namespace kestrel
