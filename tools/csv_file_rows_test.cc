// The export straight from the record file's lines against the CSV of the
// same file's records read by the plain rule: the same bytes for files of
// every line end, with records without fields, a record larger than a
// chunk, lines after the last separator line, a last separator line without
// its line end, and lone CRs, which have the records loaded instead.
#include "tools/csv_file_rows.h"

#include <gtest/gtest.h>

#include "config/configuration.h"
#include "store/record_file.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"
#include "testing/test_program.h"
#include "tools/csv_commands.h"

namespace kestrel::csv {
namespace {

constexpr std::string_view kSeparatorLine = "\xC2\xAD\r\n";

// Some 3.5 MB of records, the file's chunks ending at every kind of place.
std::string manyRecords(const std::string& lineEnd) {
  std::string file;
  const auto line = [&](std::string_view text) { file.append(text).append(lineEnd); };
  for (int i = 0; file.size() < 3500000; ++i) {
    switch (i % 5) {
      case 0:
        file.append("n").append(std::to_string(i)).append(lineEnd);
        line("a, \"b\"");
        line("");
        break;
      case 1:
        break;  // a record without fields
      case 2:
        line(std::string(static_cast<std::size_t>(i % 300), 'w'));
        line("x");
        line("y");
        line("z");
        break;
      default:
        line(
            "\xC2\xAD"
            "x");
        line("\xFF");
        break;
    }
    line("\xC2\xAD");
  }
  return file;
}

// The parts one after the other.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) {
    text.append(part);
  }
  return text;
}

// The CSV of the file's records, by the plain rule, in three columns.
std::string plainCsv(const std::string& file) {
  Configuration config = defaultConfiguration();
  config.columnNames = {"a", "b", "c"};
  return formatCsv(config.columnNames, RecordTable(parseRecords(file, 3)), Dialect{});
}

// The tool's export of the file, to standard output and to a file.
void expectExports(const std::string& file, const std::string& name) {
  SCOPED_TRACE(name);
  TempDir folder;
  Configuration config = defaultConfiguration();
  config.columnNames = {"a", "b", "c"};
  writeFileBytes(folder.file("Kestrelbook.cfg"), formatConfiguration(config));
  writeFileBytes(recordFilePath(folder.path()), file);
  const std::string expected = plainCsv(file);
  Output output;
  ASSERT_EQ(runTool({"export"}, systemFileSystem(), folder.path(), output), kDone) << output.err;
  EXPECT_TRUE(output.out == expected) << "the export to standard output differs";
  ASSERT_EQ(runTool({"export", folder.file("out.csv")}, systemFileSystem(), folder.path(), output),
            kDone)
      << output.err;
  EXPECT_TRUE(readFileBytes(folder.file("out.csv")) == expected) << "the export to a file differs";
  EXPECT_EQ(folderContents(folder.path()),
            (std::vector<std::string>{"Kestrelbook.cfg", "dBase", "out.csv"}));
}

TEST(CsvFileRows, AreThoseOfTheRecordsByThePlainRule) {
  const std::string crLf = manyRecords("\r\n");
  const std::string lf = manyRecords("\n");
  expectExports(crLf, "CR LF");
  expectExports(lf, "LF alone");
  expectExports(joined({crLf, "tail\r\nwithout separator"}), "lines after the last separator");
  expectExports(joined({lf, "\n\n"}), "empty lines after the last separator");
  expectExports(joined({crLf, lf, "x\r\n\xC2\xAD"}), "mixed line ends, the last separator unended");
  expectExports(joined({crLf, std::string(2500000, 'L'), "\r\n", kSeparatorLine, crLf}),
                "a record larger than two chunks");
  expectExports(joined({crLf, "lone\rCR\r\n", kSeparatorLine, lf}), "a lone CR");
  // Records no wider than the columns, which the export to a file does not
  // measure first.
  expectExports(joined({"a,b\rc\r\n", kSeparatorLine}), "a lone CR after a comma");
  expectExports(joined({"\"q\rr\n", kSeparatorLine}), "a lone CR after a quote");
  expectExports(joined({"x\r\xC2\xAD\r\ny\r\n", kSeparatorLine}),
                "a lone CR before a separator line");
  expectExports(joined({"\xC2\xAD\rz\r\n", kSeparatorLine}), "a separator line ended by a lone CR");
  expectExports(joined({lf, "wide\n1\n2\n3\n4\n\xC2\xAD\n", crLf}),
                "a record wider than the columns");
  expectExports("", "an empty file");
  expectExports("\r\n", "one empty line");
}

TEST(CsvFileRows, AFileRewrittenWhileReadMakesNoExport) {
  TempDir folder;
  writeFileBytes(recordFilePath(folder.path()), formatRecords({{"a"}, {"b"}}));
  RewrittenWhileRead files;
  Output output;
  EXPECT_EQ(runTool({"export", folder.file("out.csv")}, files, folder.path(), output), kFailed);
  EXPECT_NE(output.err.find("changed while it was read; export again; nothing was exported"),
            std::string::npos)
      << output.err;
  EXPECT_EQ(folderContents(folder.path()), std::vector<std::string>{"dBase"});
}

}  // namespace
}  // namespace kestrel::csv
