// Another program writes the record file while the program waits at its main
// menu, as cp, an editor, a redirect or a sync tool do: in place (the same
// file cut short or written anew), by renaming a new file over it, or by
// removing it. Whatever the next step, the program shows the book it loaded,
// a save writes that book with the user's change, and the other program's
// version is kept beside the record file under its documented name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "app/app.h"
#include "store/record_file.h"
#include "testing/faulty_file_system.h"
#include "testing/small_book.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

const std::string kConfig = "[columns]\r\nname\r\nage\r\n[indentation]\r\nm 2\r\n";
const std::string kRecordFile = "dBase/Kestrelbook.txt";
const std::string kKept = "dBase/Kestrelbook.txt.other-version-1";

// Records of the other program: named "zz", so that none of them is ever
// taken for one of the loaded book's "r" records.
std::string otherBook(int count) {
  std::vector<Record> records;
  for (int i = 1; i <= count; ++i) {
    records.push_back({"zz" + std::to_string(i), "0"});
  }
  return formatRecords(records);
}

// The loaded book: 600 records, several pages of the file.
const std::vector<Record> kLoaded = numberedRecords(600);

// What the other program does to the file; what it leaves there, nullopt for nothing.
struct OtherWrite {
  const char* name;
  std::function<void(const std::string& path)> write;
  std::optional<std::string> leaves;
};

// Rewrites the file where it lies: the same file, truncated and written anew.
void writeInPlace(const std::string& path, const std::string& content) {
  const auto before = std::filesystem::status(path);
  writeFileBytes(path, content);
  ASSERT_EQ(std::filesystem::status(path).type(), before.type());
}

std::vector<OtherWrite> otherWrites() {
  const std::string loaded = formatRecords(kLoaded);
  std::string sameLength = loaded;
  for (char& c : sameLength) {
    c = c == 'r' ? 'z' : c;
  }
  const std::string longer = loaded + otherBook(300);
  std::string longerOther = longer;
  for (char& c : longerOther) {
    c = c == 'r' ? 'z' : c;
  }
  return {
      {"truncated to nothing", [](const std::string& path) { writeInPlace(path, ""); }, ""},
      {"shorter, in place", [](const std::string& path) { writeInPlace(path, otherBook(3)); },
       otherBook(3)},
      {"the same length, other bytes",
       [=](const std::string& path) { writeInPlace(path, sameLength); }, sameLength},
      {"longer, in place", [=](const std::string& path) { writeInPlace(path, longerOther); },
       longerOther},
      {"a new file renamed over it",
       [](const std::string& path) {
         writeFileBytes(path + ".tmp", otherBook(5));
         std::filesystem::rename(path + ".tmp", path);
       },
       otherBook(5)},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }, std::nullopt},
  };
}

// The user's next step: keys and lines, a text the screen must show, and the
// change it makes to the loaded records (none: nothing is saved).
struct Step {
  const char* name;
  std::string keys;
  std::vector<std::string> lines;
  std::string shows;
  std::function<void(std::vector<Record>&)> change;
};

const Step kSteps[] = {
    {"show record 600", "2xx", {"600"}, "r600", nullptr},
    {"search", "3xx", {"r599"}, "r599", nullptr},
    {"edit", "23x", {"2", "edited", "", ""}, "r2", [](auto& r) { r[1][0] = "edited"; }},
    {"delete", "24x", {"2", ""}, "r2", [](auto& r) { r.erase(r.begin() + 1); }},
    {"insert",
     "1x",
     {"new", "99"},
     "New record",
     [](auto& r) {
       r.push_back({"new", "99"});
     }},
};

std::string notice(const TempDir& dir) {
  const std::string path = Book(systemFileSystem(), dir.path()).recordFilePath();
  return "Another program changed " + path + " while Kestrelbook ran; its version is kept in " +
         path + ".other-version-1\n";
}

TEST(AnotherWriter, TheLoadedBookIsShownAndSavedAndTheOtherVersionKept) {
  for (const OtherWrite& other : otherWrites()) {
    for (const Step& step : kSteps) {
      SCOPED_TRACE(testing::Message() << other.name << ", then " << step.name);
      TempDir dir;
      writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
      writeFileBytes(dir.file(kRecordFile), formatRecords(kLoaded));
      ScriptConsole console(step.keys, step.lines);
      Book book(systemFileSystem(), dir.path());
      Program program(console, book);
      startUp(program);
      other.write(dir.file(kRecordFile));
      runScreens(program, screen::MainMenu{});

      const std::string& transcript = console.transcript();
      EXPECT_EQ(console.keysLeft() + console.linesLeft(), 0u) << transcript;
      EXPECT_NE(transcript.find(step.shows), std::string::npos);
      EXPECT_EQ(transcript.find("zz"), std::string::npos) << "the other version was shown";
      std::vector<std::string> files = {"Kestrelbook.txt"};
      if (!step.change) {
        EXPECT_EQ(pathExists(dir.file(kRecordFile))
                      ? std::optional(readFileBytes(dir.file(kRecordFile)))
                      : std::nullopt,
                  other.leaves);
        files = other.leaves ? files : std::vector<std::string>{};
      } else {
        std::vector<Record> expected = kLoaded;
        step.change(expected);
        EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(expected));
        if (other.leaves) {
          EXPECT_EQ(readFileBytes(dir.file(kKept)), *other.leaves);
          EXPECT_NE(transcript.find(notice(dir)), std::string::npos) << transcript;
          files.push_back("Kestrelbook.txt.other-version-1");
          // The file the save replaced, the other program's, is the one an undo brings back.
          EXPECT_EQ(readFileBytes(dir.file(kRecordFile) + ".previous"), *other.leaves);
          files.push_back("Kestrelbook.txt.previous");
        } else {
          EXPECT_EQ(transcript.find("Another program"), std::string::npos);
        }
      }
      EXPECT_EQ(folderContents(dir.file("dBase")), files);
    }
  }
}

// The last record deleted removes the file; another program's version there
// is kept first, and a second save keeps no second copy of anything.
TEST(AnotherWriter, RemovingTheFileKeepsTheOtherVersionFirst) {
  TempDir dir;
  writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
  writeFileBytes(dir.file(kRecordFile), formatRecords(numberedRecords(1)));
  ScriptConsole console("24x", {"1"});
  Book book(systemFileSystem(), dir.path());
  Program program(console, book);
  startUp(program);
  writeFileBytes(dir.file(kRecordFile), otherBook(2));
  runScreens(program, screen::MainMenu{});
  EXPECT_NE(console.transcript().find(notice(dir)), std::string::npos);
  EXPECT_EQ(readFileBytes(dir.file(kKept)), otherBook(2));
  // The removed file is the kept version an undo brings back.
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile) + ".previous"), otherBook(2));
  EXPECT_EQ(
      folderContents(dir.file("dBase")),
      (std::vector<std::string>{"Kestrelbook.txt.other-version-1", "Kestrelbook.txt.previous"}));

  // The program's own file is not another program's: saved twice, nothing
  // more is kept than the version before the last save.
  book.records.append({"again", "1"});
  ASSERT_TRUE(book.saveRecords().ok());
  book.records.append({"and again", "2"});
  ASSERT_TRUE(book.saveRecords().ok());
  EXPECT_EQ(book.keptVersion(), "");
  EXPECT_EQ(folderContents(dir.file("dBase")),
            (std::vector<std::string>{"Kestrelbook.txt", "Kestrelbook.txt.other-version-1",
                                      "Kestrelbook.txt.previous"}));
}

// Each kept version takes the next free number; the configuration file is
// kept the same way; and the kept names are never taken for a crashed save's
// leftovers at the next start.
TEST(AnotherWriter, KeptVersionsAreNumberedAndSurviveTheNextStart) {
  TempDir dir;
  writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
  writeFileBytes(dir.file(kRecordFile), formatRecords(numberedRecords(2)));
  {
    Book book(systemFileSystem(), dir.path());
    ASSERT_TRUE(book.lock().ok());
    ASSERT_TRUE(book.readConfiguration().ok());
    ASSERT_TRUE(book.loadRecords().ok());
    for (int round = 1; round <= 2; ++round) {
      writeFileBytes(dir.file(kRecordFile), otherBook(round));
      writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nother " + std::to_string(round));
      ASSERT_TRUE(book.saveRecords().ok());
      EXPECT_EQ(book.keptVersion(),
                book.recordFilePath() + ".other-version-" + std::to_string(round));
      ASSERT_TRUE(book.saveConfiguration().ok());
      EXPECT_EQ(book.keptVersion(),
                book.configFilePath() + ".other-version-" + std::to_string(round));
    }
    EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(numberedRecords(2)));
    EXPECT_EQ(readFileBytes(dir.file("Kestrelbook.cfg")), formatConfiguration(book.config));
  }
  Book next(systemFileSystem(), dir.path());
  ASSERT_TRUE(next.lock().ok());
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile + ".other-version-2")), otherBook(2));
  EXPECT_EQ(readFileBytes(dir.file("Kestrelbook.cfg.other-version-2")), "[columns]\r\nother 2");
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile + ".previous")), otherBook(2));
  EXPECT_EQ(
      folderContents(dir.file("dBase")),
      (std::vector<std::string>{"Kestrelbook.txt", "Kestrelbook.txt.other-version-1",
                                "Kestrelbook.txt.other-version-2", "Kestrelbook.txt.previous"}));
}

// A kept copy that cannot be made (here the other version cannot be read)
// leaves that version where it is: the save is not made, as for a file that
// cannot be created, and the next save keeps it and saves.
TEST(AnotherWriter, AVersionThatCannotBeKeptIsNotReplaced) {
  TempDir dir;
  writeFileBytes(dir.file(kRecordFile), formatRecords(numberedRecords(2)));
  FaultyFileSystem files(Fault::kNone);
  SmallBook book({}, files, dir.path());
  ASSERT_TRUE(book.book.loadRecords().ok());
  writeFileBytes(dir.file(kRecordFile), otherBook(1));
  files.setFault(Fault::kRead);
  saveRecords(book.program);
  EXPECT_EQ(book.console.transcript(), M + "Cannot create or open file!\n");
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), otherBook(1));
  EXPECT_EQ(folderContents(dir.file("dBase")), std::vector<std::string>{"Kestrelbook.txt"});

  files.setFault(Fault::kNone);
  saveRecords(book.program);
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(numberedRecords(2)));
  EXPECT_EQ(readFileBytes(dir.file(kKept)), otherBook(1));
}

}  // namespace
}  // namespace kestrel
