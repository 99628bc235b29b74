// Keys and lines typed ahead, or pasted, on a user's terminal: everything
// arrives in one burst, and each key and each line must still reach the
// screen that reads it, in order. The terminal is cooked, as a shell leaves
// it, so the program switches it between key and line input under the burst.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

const std::string kMargin(16, ' ');
const std::string kRecordFile = "dBase/Kestrelbook.txt";

// The six fields of a record of the default columns, distinct per record so
// that no duplicate check stops the burst.
Record fieldsOf(int number) {
  Record record;
  for (int column = 1; column <= 6; ++column) {
    std::string field = "r";
    field.append(std::to_string(number)).append(" f").append(std::to_string(column));
    record.push_back(field);
  }
  return record;
}

// The key "1" and the record's six lines, as a user types them.
std::string insertTyped(const Record& record) {
  std::string typed = "1";
  for (const std::string& field : record) {
    typed += field + "\r";
  }
  return typed;
}

struct Burst {
  const char* name;
  std::vector<Record> inserted;
  std::string after;  // typed after the insertions, up to and with the exit key
  std::vector<Record> saved;
};

std::vector<Burst> bursts() {
  const Record a = fieldsOf(1), b = fieldsOf(2), c = fieldsOf(3), d = fieldsOf(4);
  Record bEdited = b;
  bEdited[0] = "edited";
  return {
      {"one record and the exit key", {a}, "x", {a}},
      {"a longer paste",
       {a, b, c, d},
       "2"                   // select a record
       "2\r"                 // number 2
       "nb"                  // browse on and back
       "3"                   // edit it:
       "edited\r\r\r\r\r\r"  // one new field, five kept
       "1\r"                 // select number 1
       "4"                   // delete it
       "\r"                  // leave the selection
       "X",                  // leave the program
       {bEdited, c, d}},
  };
}

TEST(EndToEndTypedAhead, EveryKeyAndLineOfOneBurstReachesItsScreen) {
  for (const Burst& burst : bursts()) {
    SCOPED_TRACE(burst.name);
    TempDir dir;
    PtyOptions options;  // cooked, with echo, as a user's terminal
    options.folder = dir.path();
    PtySession session(options);
    ASSERT_TRUE(session.readUntil(kMargin + "Database is empty.")) << session.output();
    std::string typed;
    for (const Record& record : burst.inserted) {
      typed += insertTyped(record);
    }
    typed += burst.after;
    session.send(typed);
    EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
    EXPECT_NE(session.output().find(kMargin + "Enjoy your reading!"), std::string::npos);
    EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(burst.saved));
    EXPECT_EQ(session.unreadInput(), 0u);
  }
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

constexpr const char* kStrace = "/usr/bin/strace";

// Keys typed while the program saves, between two reads: the terminal keeps
// the key read's modes, so they are not echoed where the screen is drawn (or
// cut to the terminal's line length), and reach the next screen in order.
// strace makes the save's fsync take a second and a half.
bool canTrace() {
  return pathExists(kStrace) &&
         std::system(
             (std::string(kStrace) + " -qq -o /dev/null /bin/true >/dev/null 2>&1").c_str()) == 0;
}

// The program in the folder on a user's terminal (cooked, with echo), its
// saves' fsync made to take a second and a half by strace.
PtyOptions slowSaves(const TempDir& dir) {
  writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nname\r\ncity\r\n");
  writeFileBytes(dir.file(kRecordFile), formatRecords({{"Ann", "Oslo"}, {"Bob", "Rome"}}));
  PtyOptions options;
  options.folder = dir.path();
  // LeakSanitizer cannot work under ptrace: it is off for the traced program.
  options.prefix = {
      "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0",     kStrace, "-f", "-qq", "-o", "/dev/null",
      "-e",           "inject=fsync:delay_enter=1500000"};
  return options;
}

TEST(EndToEndTypedAhead, KeysTypedDuringASaveAreNotEchoedAndReachTheNextScreen) {
  if (!canTrace()) {
    GTEST_SKIP() << "strace is missing or may not trace here";
  }
  TempDir dir;
  PtySession session(slowSaves(dir));
  ASSERT_TRUE(session.readUntil("Total number of records: 2.")) << session.output();
  session.send("2");
  ASSERT_TRUE(session.readUntil("Enter record number from 1 to 2: ")) << session.output();
  session.send("1\r");
  ASSERT_TRUE(session.readUntil("x - back")) << session.output();
  session.send("4");
  ASSERT_TRUE(session.readUntil("Record number 1 deleted.")) << session.output();
  // Typed while the save waits in its fsync: a z taken back, then the number.
  session.send(
      "z\x7f"
      "1\r");
  const std::string prompt = "Enter record number from 1 to 1: ";
  ASSERT_TRUE(session.readUntil(prompt)) << session.output();
  ASSERT_TRUE(session.readUntil("city Rome")) << session.output();
  session.send("xx");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
  const std::string& out = session.output();
  const std::size_t deleted = out.find("Record number 1 deleted.") + 24;
  EXPECT_EQ(out.substr(deleted, out.find(prompt) - deleted).find('z'), std::string::npos)
      << "echoed while saving: " << testing::PrintToString(out.substr(deleted, 200));
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords({{"Bob", "Rome"}}));
}

// The same after a line read: the last field of a new record is a line, and
// the save behind it keeps the modes the line was read in.
TEST(EndToEndTypedAhead, KeysTypedDuringTheSaveAfterALineAreNotEchoed) {
  if (!canTrace()) {
    GTEST_SKIP() << "strace is missing or may not trace here";
  }
  TempDir dir;
  PtySession session(slowSaves(dir));
  ASSERT_TRUE(session.readUntil("Total number of records: 2.")) << session.output();
  session.send("1");
  ASSERT_TRUE(session.readUntil("name")) << session.output();
  session.send("Cy\r");
  ASSERT_TRUE(session.readUntil("city")) << session.output();
  session.send("Lima\r");
  ASSERT_TRUE(session.readUntil("Lima")) << session.output();
  // Typed while the save waits in its fsync: a z taken back, then a choice
  // of the main menu and a record number.
  session.send(
      "z\x7f"
      "23\r");
  const std::string prompt = "Enter record number from 1 to 3: ";
  ASSERT_TRUE(session.readUntil(prompt)) << session.output();
  ASSERT_TRUE(session.readUntil("city Lima")) << session.output();
  session.send("xx");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
  const std::string& out = session.output();
  const std::size_t typed = out.find("Lima") + 4;
  EXPECT_EQ(out.substr(typed, out.find(prompt) - typed).find('z'), std::string::npos)
      << "echoed while saving: " << testing::PrintToString(out.substr(typed, 200));
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)),
            formatRecords({{"Ann", "Oslo"}, {"Bob", "Rome"}, {"Cy", "Lima"}}));
}

}  // namespace
}  // namespace kestrel
