// The rows of a loaded table, made from its record file's lines in spans of
// records side by side, against the rows of the same records typed one by
// one: the same CSV for files with CR LF or LF alone, records without fields,
// short and long records, fields that need quotes, and more records than a
// chunk, so that the rows are made on several threads.
#include "tools/csv_rows.h"

#include <gtest/gtest.h>

#include "store/record_file.h"
#include "tools/csv.h"

namespace kestrel::csv {
namespace {

// A record file of varied records, many times over; with lfOnly every line
// ends in LF alone.
std::string recordFile(bool lfOnly) {
  std::string one;
  for (int i = 0; i < 70000; ++i) {
    switch (i % 7) {
      case 0:
        one += "plain\r\nfields\r\nhere\r\n";
        break;
      case 1:
        one += "";  // a record without fields: two separator lines in a row
        break;
      case 2:
        one += "short\r\n";
        break;
      case 3:
        one.append("a, comma\r\na \"quote\"\r\n").append(70, 'x').append("\r\nfour\r\nfive\r\n");
        break;
      case 4:
        one += "\r\n\r\n\r\n";
        break;
      default:
        one.append("n")
            .append(std::to_string(i))
            .append(
                "\r\n\xC2\xAD"
                "x\r\n\xFF\r\n");
        break;
    }
    one += "\xC2\xAD\r\n";
  }
  if (lfOnly) {
    std::string lf;
    for (const char c : one) {
      if (c != '\r') {
        lf.push_back(c);
      }
    }
    return lf;
  }
  return one;
}

TEST(CsvLoadedRows, AreThoseOfTheSameRecordsTyped) {
  const std::vector<std::string> columns = {"a", "b", "c"};
  for (const bool lfOnly : {false, true}) {
    for (const char delimiter : {',', ';'}) {
      SCOPED_TRACE(testing::Message() << (lfOnly ? "LF" : "CR LF") << " " << delimiter);
      const std::string content = recordFile(lfOnly);
      const RecordTable loaded = RecordTable::fromFile(content, 3);
      const RecordTable typed(parseRecords(content, 3));
      ASSERT_EQ(loaded.size(), 70000u);
      const Dialect dialect{delimiter};
      const std::string expected = formatCsv(columns, typed, dialect);
      EXPECT_EQ(formatCsv(columns, loaded, dialect), expected);
      // The width given, as for a file that may be made again.
      EXPECT_EQ(rowWidth(loaded, 3), 5u);
      std::string given;
      EXPECT_TRUE(writeCsv(
                      columns, loaded, dialect,
                      [&](std::string_view piece) {
                        given.append(piece);
                        return Status();
                      },
                      5)
                      .ok());
      EXPECT_EQ(given, expected);
      EXPECT_THROW((void)writeCsv(
                       columns, loaded, dialect, [](std::string_view) { return Status(); }, 4),
                   WiderRecord);
    }
  }
}

}  // namespace
}  // namespace kestrel::csv
