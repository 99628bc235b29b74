// CSV reading and writing, and the rules that turn rows into records.
#include "tools/csv.h"

#include <gtest/gtest.h>

namespace kestrel::csv {
namespace {

using Fields = std::vector<std::string>;

std::vector<Fields> fieldsOf(std::string_view content) {
  std::vector<Fields> result;
  for (Row& row : parseRows(content)) {
    result.push_back(row.fields);
  }
  return result;
}

TEST(CsvRows, ReadsQuotedAndPlainFieldsWithEveryLineEnd) {
  struct Case {
    std::string content;
    std::vector<Fields> rows;
  };
  const Case cases[] = {
      {"", {}},
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
      {"a,,\r\n", {{"a", "", ""}}},
      {"\r\n\r\n", {{""}, {""}}},
      {"\"\"\r\n", {{""}}},
      {"\"x,y\",\"say \"\"hi\"\"\"\r\n", {{"x,y", "say \"hi\""}}},
      {"\"two\r\nlines\",z", {{"two\r\nlines", "z"}}},
      {" spaced , kept ", {{" spaced ", " kept "}}},
      {"\xC2\xAD\xFF,\xE9", {{"\xC2\xAD\xFF", "\xE9"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fieldsOf(c.content), c.rows) << testing::PrintToString(c.content);
  }
}

TEST(CsvRows, RefusesMalformedFilesWithTheLineWhereTheFieldBegins) {
  struct Case {
    std::string content;
    std::uint32_t line;
  };
  const Case cases[] = {
      {"a,b\r\nc,\"open\r\nstill open\r\n", 2},
      {"a\r\nb\"c\r\n", 2},
      {"a\n\"x\r\ny\"z,w\n", 2},
      {"\"a\"\"\r\n", 1},
  };
  for (const Case& c : cases) {
    try {
      parseRows(c.content);
      ADD_FAILURE() << "accepted " << testing::PrintToString(c.content);
    } catch (const CsvError& error) {
      EXPECT_EQ(error.line(), c.line) << testing::PrintToString(c.content);
    }
  }
}

TEST(CsvRows, CountsLinesInsideQuotedFieldsForLaterRows) {
  const std::vector<Row> rows = parseRows("\"a\r\nb\rc\nd\",e\r\nf\r\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].lines, (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(rows[1].lines, (std::vector<std::uint32_t>{5}));
}

TEST(CsvExport, WritesAHeaderAndPadsEveryRowToItsWidth) {
  const std::vector<std::string> columns = {"name", "town, land"};
  const std::vector<Record> records = {
      {"Ann", "Oslo"},
      {"Bob \"B\"", "", "extra", ""},
      {"", ""},
  };
  EXPECT_EQ(formatCsv(columns, records),
            "name,\"town, land\",,\r\n"
            "Ann,Oslo,,\r\n"
            "\"Bob \"\"B\"\"\",,extra,\r\n"
            ",,,\r\n");
}

TEST(CsvExport, ARowOfOneEmptyFieldIsQuoted) {
  EXPECT_EQ(formatCsv({"only"}, {{""}, {"x"}}), "only\r\n\"\"\r\nx\r\n");
  EXPECT_EQ(formatCsv({}, {{}}), "\"\"\r\n\"\"\r\n");
}

TEST(CsvImport, SkipsOnlyAHeaderOfTheColumnNames) {
  const std::vector<std::string> columns = {"a", "b"};
  struct Case {
    std::string content;
    std::vector<Record> records;
  };
  const Case cases[] = {
      {"a,b\r\n1,2\r\n", {{"1", "2"}}},
      {"a,b,,\r\n1,2\r\n", {{"1", "2"}}},
      {"a,b,c\r\n1,2\r\n", {{"a", "b", "c"}, {"1", "2"}}},
      {"a\r\n1,2\r\n", {{"a", ""}, {"1", "2"}}},
      {"A,b\r\n", {{"A", "b"}}},
      {"1,2\r\na,b\r\n", {{"1", "2"}, {"a", "b"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recordsFromCsv(c.content, columns), c.records) << testing::PrintToString(c.content);
  }
}

TEST(CsvImport, PadsShortRowsAndDropsOnlyEmptyExtraFieldsAtTheEnd) {
  const std::vector<std::string> columns = {"a", "b", "c"};
  EXPECT_EQ(recordsFromCsv("x\r\n", columns), (std::vector<Record>{{"x", "", ""}}));
  EXPECT_EQ(recordsFromCsv(",,,,\r\n", columns), (std::vector<Record>{{"", "", ""}}));
  EXPECT_EQ(recordsFromCsv("1,2,3,,5,,\r\n", columns),
            (std::vector<Record>{{"1", "2", "3", "", "5"}}));
  EXPECT_EQ(recordsFromCsv("\r\n", columns), (std::vector<Record>{{"", "", ""}}));
}

TEST(CsvImport, RefusesFieldsTheRecordFileCannotStore) {
  struct Case {
    std::string content;
    std::uint32_t line;
  };
  const Case cases[] = {
      {"a,b\r\n1,\"two\r\nlines\"\r\n", 2},
      {"a,b\r\n1,2\r\n\"x\ry\",3\r\n", 3},
      {"1,2\r\n3,\xC2\xAD\r\n", 2},
      {"a,\"\xC2\xAD\"\r\n", 1},
  };
  for (const Case& c : cases) {
    try {
      recordsFromCsv(c.content, {"a", "b"});
      ADD_FAILURE() << "accepted " << testing::PrintToString(c.content);
    } catch (const CsvError& error) {
      EXPECT_EQ(error.line(), c.line) << testing::PrintToString(c.content);
    }
  }
  // The separator bytes inside a longer field are stored like any others.
  EXPECT_EQ(recordsFromCsv("x\xC2\xAD,y\r\n", {"a", "b"}),
            (std::vector<Record>{{"x\xC2\xAD", "y"}}));
}

TEST(CsvImport, ReadsBackWhatTheExportWrote) {
  const std::vector<std::string> columns = {"title", "note"};
  const std::vector<Record> records = {
      {"A, \"quoted\" title", ""},
      {"", ""},
      {"\xE9t\xE9", "x", "extra"},
      {" lead", "trail "},
  };
  EXPECT_EQ(recordsFromCsv(formatCsv(columns, records), columns), records);
}

}  // namespace
}  // namespace kestrel::csv
