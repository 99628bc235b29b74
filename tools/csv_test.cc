// CSV reading and writing, and the rules that turn rows into records.
#include "tools/csv.h"

#include <gtest/gtest.h>

namespace kestrel::csv {
namespace {

using Fields = std::vector<std::string>;

// Keeps only each row's fields and drops the line numbers a Row also carries, so a case can be
// written as plain nested string vectors.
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
  // CR LF, a lone LF and a lone CR each end a row, and a final line end adds no empty row. A blank
  // line is a row of one empty field, so "\r\n\r\n" gives two such rows. Spaces around fields are
  // kept, and bytes above 127 pass through whatever they are.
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
  // The width is that of the longest record, 4 here. So the header and every shorter row get empty
  // fields up to 4, and a field holding the delimiter or a quote is quoted, with its quotes
  // doubled.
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
  // A row whose only field is empty is written as a quoted empty field, not as a bare line end.
  // With no columns and one empty record the width is still one field, so both the header and the
  // row come out as "\"\"".
  EXPECT_EQ(formatCsv({"only"}, {{""}, {"x"}}), "only\r\n\"\"\r\nx\r\n");
  EXPECT_EQ(formatCsv({}, {{}}), "\"\"\r\n\"\"\r\n");
}

TEST(CsvImport, SkipsOnlyAHeaderOfTheColumnNames) {
  const std::vector<std::string> columns = {"a", "b"};
  struct Case {
    std::string content;
    std::vector<Record> records;
  };
  // The first row is skipped only when its fields equal the column names exactly, case included,
  // trailing empty fields aside. "a,b,c" has an extra field that is not empty, "a" is too short
  // and "A,b" differs in case, so those rows are kept as records. A matching row after the first
  // is kept too.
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
  // "x" is padded to three fields. ",,,," has five empty fields and gives three. In "1,2,3,,5,,"
  // the empty fields after 5 are dropped, but the one before 5 stays because a non-empty field
  // follows it.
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
  // Export then import gives back the records unchanged. The header "title,note," has a trailing
  // empty field because one record has three fields, and it is still recognised and skipped. The
  // short records are padded on the way out and their padding dropped on the way back.
  EXPECT_EQ(recordsFromCsv(formatCsv(columns, records), columns), records);
}

TEST(CsvDialect, SplitsAndQuotesAtTheDelimiterAlone) {
  struct Case {
    char delimiter;
    std::string content;
    std::vector<Fields> rows;
  };
  // Only the chosen delimiter splits fields and forces quoting, so a comma is plain text under
  // ';'. CR and LF end rows whatever the delimiter is.
  const Case cases[] = {
      {';', "a,b;\"c;d\";;e\r\n", {{"a,b", "c;d", "", "e"}}},
      {'\t', "a b\t\"x\ty\"\t,\n", {{"a b", "x\ty", ","}}},
      {'|', "1|2\r3", {{"1", "2"}, {"3"}}},
  };
  for (const Case& c : cases) {
    std::vector<Fields> rows;
    for (Row& row : parseRows(c.content, c.delimiter)) {
      rows.push_back(row.fields);
    }
    EXPECT_EQ(rows, c.rows) << testing::PrintToString(c.content);
  }
  // quoteField quotes for the dialect's delimiter, not for a comma; formatCsv applies the same
  // rule to fields and to the header.
  EXPECT_EQ(quoteField("a,b", ';'), "a,b");
  EXPECT_EQ(quoteField("a;b", ';'), "\"a;b\"");
  EXPECT_EQ(quoteField("a\tb", '\t'), "\"a\tb\"");
  EXPECT_EQ(formatCsv({"n", "m"}, {{"x;y", "1,5"}}, Dialect{';'}), "n;m\r\n\"x;y\";1,5\r\n");
}

TEST(CsvDialect, SkipsAUtf8ByteOrderMarkBeforeTheHeaderAndRefusesUtf16) {
  // A UTF-8 byte-order mark is dropped only at the very start of the file, so the header after it
  // is still recognised. Further on, the same bytes are data.
  EXPECT_EQ(recordsFromCsv("\xEF\xBB\xBF"
                           "a,b\r\n1,2\r\n",
                           {"a", "b"}),
            (std::vector<Record>{{"1", "2"}}));
  // Only at the start of the file.
  EXPECT_EQ(recordsFromCsv("x\r\n\xEF\xBB\xBFy\r\n", {"a"}),
            (std::vector<Record>{{"x"}, {"\xEF\xBB\xBFy"}}));
  // Each UTF-16 mark is refused, and the message names UTF-16.
  for (std::string mark : {"\xFF\xFE", "\xFE\xFF"}) {
    try {
      recordsFromCsv(mark + "a,b\r\n", {"a", "b"});
      ADD_FAILURE() << "accepted " << testing::PrintToString(mark);
    } catch (const CsvError& error) {
      EXPECT_NE(std::string(error.what()).find("UTF-16"), std::string::npos) << error.what();
    }
  }
  Dialect bom;
  bom.byteOrderMark = true;
  // With byteOrderMark set, export writes the three mark bytes before the header.
  EXPECT_EQ(formatCsv({"a"}, {{"x"}}, bom),
            "\xEF\xBB\xBF"
            "a\r\nx\r\n");
}

TEST(CsvDialect, LineBreaksInsideAFieldBecomeOneSpaceEachWhenAsked) {
  Dialect spaces;
  spaces.lineBreaksAsSpaces = true;
  // Each line break becomes one space, CR LF counting as one, so "\r\n\n" gives two spaces.
  // Without the option a line break is refused, naming its line, its field and the option that
  // would allow it.
  EXPECT_EQ(
      recordsFromCsv("\"1 Main St\r\nFlat 2\nTown\rLand\",\"\r\n\n\"\r\n", {"a", "b"}, spaces),
      (std::vector<Record>{{"1 Main St Flat 2 Town Land", "  "}}));
  try {
    recordsFromCsv("a,b\r\nx,\"two\nlines\"\r\n", {"a", "b"});
    ADD_FAILURE() << "accepted a line break";
  } catch (const CsvError& error) {
    EXPECT_EQ(error.line(), 2u);
    EXPECT_EQ(error.field(), 2u);
    EXPECT_NE(std::string(error.what()).find("--line-breaks space"), std::string::npos);
  }
}

TEST(CsvDialect, ConvertsFieldsAndFindsTheHeaderInTheCodePage) {
  // With an encoding, the CSV side is read as UTF-8 and the record side is in the code page. The
  // column names are given in code-page bytes, and the header matches after conversion.
  const std::optional<Encoding> cp850 = Encoding::open("CP850");
  ASSERT_TRUE(cp850);
  Dialect dialect;
  dialect.encoding = &*cp850;
  const std::vector<std::string> columns = {"caf\x82", "pr\x8As"};  // café, près
  const std::string csv = "caf\xC3\xA9,pr\xC3\xA8s\r\n\xC3\xBC,\"\xC3\xB8\r\n\xC3\x9F\"\r\n";
  dialect.lineBreaksAsSpaces = true;
  // The field spanning a line break is converted and joined with one space.
  EXPECT_EQ(recordsFromCsv(csv, columns, dialect), (std::vector<Record>{{"\x81", "\x9B \xE1"}}));
  EXPECT_EQ(formatCsv(columns, {{"\x81", "\x9B"}}, dialect),
            "caf\xC3\xA9,pr\xC3\xA8s\r\n\xC3\xBC,\xC3\xB8\r\n");
  // Without the encoding the UTF-8 header is no header.
  EXPECT_EQ(recordsFromCsv(csv, columns, Dialect{',', nullptr, false, true}).size(), 2u);
}

TEST(CsvDialect, ANonConvertingCharacterIsNamedWithItsLineAndField) {
  const std::optional<Encoding> cp850 = Encoding::open("CP850");
  ASSERT_TRUE(cp850);
  Dialect dialect;
  dialect.encoding = &*cp850;
  try {
    // The field begins on line 2; the euro sign stands on line 3.
    recordsFromCsv("a,b\r\nx,\"first\r\nsecond \xE2\x82\xAC\"\r\n", {"a", "b"}, dialect);
    ADD_FAILURE() << "accepted the euro sign";
  } catch (const CsvError& error) {
    EXPECT_EQ(error.line(), 3u);
    EXPECT_EQ(error.field(), 2u);
    EXPECT_NE(std::string(error.what()).find("(U+20AC) is not in CP850"), std::string::npos);
  }
  const std::optional<Encoding> utf8 = Encoding::open("UTF-8");
  ASSERT_TRUE(utf8);
  dialect.encoding = &*utf8;
  try {
    // Export names the failing record and field, both counted from 1, and the byte in hexadecimal.
    formatCsv({"a", "b"}, {{"ok", "ok"}, {"ok", "caf\xE9"}}, dialect);
    ADD_FAILURE() << "exported a byte that is not UTF-8";
  } catch (const ExportError& error) {
    EXPECT_EQ(error.record(), 2u);
    EXPECT_EQ(error.field(), 2u);
    EXPECT_NE(std::string(error.what()).find("the byte E9 is not valid UTF-8"), std::string::npos);
  }
}

}  // namespace
}  // namespace kestrel::csv
