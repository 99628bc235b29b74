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
