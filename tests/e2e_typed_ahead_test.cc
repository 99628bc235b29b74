// Keys and lines typed ahead, or pasted, on a user's terminal: everything
// arrives in one burst, and each key and each line must still reach the
// screen that reads it, in order. The terminal is cooked, as a shell leaves
// it, so the program switches it between key and line input under the burst.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"
#include "testing/traced_program.h"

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

// The program in the folder on a user's terminal (cooked, with echo), its
// saves' fsync made to take so many microseconds by strace.
PtyOptions slowSaves(const TempDir& dir, const std::string& fsyncMicroseconds) {
  writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nname\r\ncity\r\n");
  writeFileBytes(dir.file(kRecordFile), formatRecords({{"Ann", "Oslo"}, {"Bob", "Rome"}}));
  PtyOptions options;
  options.folder = dir.path();
  options.prefix =
      underStrace({"-o", "/dev/null", "-e", "inject=fsync:delay_enter=" + fsyncMicroseconds});
  return options;
}

// Keys typed while the program saves, between two reads: the terminal keeps
// the modes of the read before, so they are not echoed where the screen is
// drawn (or cut to the terminal's line length), and reach the screens that
// read them, in order. The save comes after a key (a deletion) and after a
// line (a new record's last field).
struct SaveBehind {
  const char* name;
  std::vector<std::pair<std::string, std::string>> steps;  // bytes typed, then the text shown
  std::string typed;        // during the save: an @, which must never show, and keys behind it
  std::string prompt;       // the prompt they reach
  std::string firstRecord;  // what record number 1 shows then
  std::string records;      // the book after the save
};

const SaveBehind kSavesBehind[] = {
    {"a key",
     {{"2", "Enter record number"}, {"1\r", "x - back"}, {"4", "Saving"}},
     "@\x7f"
     "1\r",  // taken back, then record number 1 at the selection that follows
     "Enter record number from 1 to 1: ",
     "city Rome",
     formatRecords({{"Bob", "Rome"}})},
    {"a line",
     {{"1", "name"}, {"Cy\r", "city"}, {"Lima\r", "Saving"}},
     "@21\r",  // no key of the main menu, then its 2 and record number 1
     "Enter record number from 1 to 3: ",
     "city Oslo",
     formatRecords({{"Ann", "Oslo"}, {"Bob", "Rome"}, {"Cy", "Lima"}})},
};

TEST(EndToEndTypedAhead, KeysTypedDuringASaveAreNotEchoedAndReachTheNextScreen) {
  if (!straceWorks()) {
    GTEST_SKIP() << "strace is missing or may not trace here";
  }
  for (const SaveBehind& save : kSavesBehind) {
    SCOPED_TRACE(save.name);
    TempDir dir;
    PtySession session(slowSaves(dir, "1500000"));
    ASSERT_TRUE(session.readUntil("Total number of records: 2.")) << session.output();
    for (const auto& [keys, shown] : save.steps) {
      session.send(keys);
      ASSERT_TRUE(session.readUntil(shown)) << session.output();
    }
    session.send(save.typed);
    ASSERT_TRUE(session.readUntil(save.prompt)) << session.output();
    ASSERT_TRUE(session.readUntil(save.firstRecord)) << session.output();
    session.send("xx");
    EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
    const std::string& out = session.output();
    const std::size_t saving = out.find("Saving");
    EXPECT_EQ(out.substr(saving, out.find(save.prompt) - saving).find('@'), std::string::npos)
        << "echoed while saving: " << testing::PrintToString(out.substr(saving, 200));
    EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), save.records);
  }
}

// The same as a terminal emulator shows it: the pane is looked at while the
// save still shows its progress, and must show no typed key.
TEST(EndToEndTypedAhead, KeysTypedDuringASaveShowNowhereInTmux) {
  const std::string tmuxProgram = findTmux();
  if (tmuxProgram.empty() || !straceWorks()) {
    GTEST_SKIP() << "tmux or strace is missing, or strace may not trace here";
  }
  for (const SaveBehind& save : kSavesBehind) {
    SCOPED_TRACE(save.name);
    TempDir dir;
    TempDir side(false);  // the tmux socket
    // Three seconds in fsync, so that the pane is looked at during the save.
    std::string command = "env LC_ALL=C.UTF-8 ";
    for (const std::string& word : slowSaves(dir, "3000000").prefix) {
      command += word + " ";
    }
    command += KESTRELBOOK_PROGRAM;
    Tmux tmux(tmuxProgram, side.file("tmux.socket"));
    ASSERT_EQ(
        tmux.run("new-session -d -s kb -x 100 -y 40 -c '" + dir.path() + "' '" + command + "'"), 0);
    ASSERT_TRUE(tmux.waitFor("Total number of records: 2.")) << tmux.screen();
    const auto type = [&tmux](const std::string& bytes) {
      tmux.run("send-keys -t kb -l '" + bytes + "'");
    };
    for (const auto& [keys, shown] : save.steps) {
      type(keys);
      ASSERT_TRUE(tmux.waitFor(shown)) << tmux.screen();
    }
    type(save.typed);
    for (int look = 0; look < 10; ++look) {
      const std::string pane = tmux.screen();
      ASSERT_NE(pane.find("Saving"), std::string::npos) << "the save ended first: " << pane;
      EXPECT_EQ(pane.find('@'), std::string::npos) << "echoed while saving:\n" << pane;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(tmux.waitFor(save.firstRecord)) << tmux.screen();
    type("xx");
    ASSERT_TRUE(tmux.waitForEnd()) << tmux.screen();
    EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), save.records);
  }
}

}  // namespace
}  // namespace kestrel
