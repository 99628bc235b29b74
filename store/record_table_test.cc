// The record table against the plain line-by-line reading and writing of the
// record file: loading, the bytes a save writes, and changes to the table.
#include <gtest/gtest.h>

#include <random>

#include "store/record_file.h"
#include "store/record_table.h"

namespace kestrel {
namespace {

// Checks the table loaded from content against the plain reading of it.
void expectLoadsPlainly(const std::string& content, std::uint32_t columnCount) {
  const std::vector<Record> plain = parseRecords(content, columnCount);
  const RecordTable table = RecordTable::fromFile(content, columnCount);
  EXPECT_EQ(table.toRecords(), plain);
  EXPECT_EQ(table.fileText(), formatRecords(plain));
  ASSERT_EQ(table.size(), plain.size());
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    ASSERT_EQ(table.fieldCount(i), plain[i].size());
    for (std::uint32_t j = 0; j < table.fieldCount(i); ++j) {
      EXPECT_EQ(table.field(i, j), plain[i][j]);
    }
  }
}

struct LoadCase {
  const char* name;
  std::string content;
  std::uint32_t columns;
  friend void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }
};

class TableLoadingTest : public testing::TestWithParam<LoadCase> {};

TEST_P(TableLoadingTest, GivesWhatThePlainReadingGives) {
  expectLoadsPlainly(GetParam().content, GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TableLoadingTest,
    testing::Values(
        LoadCase{"CrLfOnly", "Red\r\n12\r\n\xC2\xAD\r\nBlue\r\n\r\n\xC2\xAD\r\n", 2},
        LoadCase{"EmptyFile", "", 2},
        LoadCase{"OneLoneLineFeedSendsAllThroughTheLineReader",
                 "a\r\nb\r\n\xC2\xAD\r\nc\nd\r\n\xC2\xAD\r\n", 2},
        LoadCase{"LoneCarriageReturnInsideAField", "a\rb\r\n\xC2\xAD\r\n", 2},
        LoadCase{"CarriageReturnAtTheVeryEnd", "a\r\n\xC2\xAD\r", 1},
        LoadCase{"ShortRecordsArePaddedBetweenFullOnes",
                 "a\r\nb\r\n\xC2\xAD\r\nc\r\n\xC2\xAD\r\n\xC2\xAD\r\nd\r\ne\r\nf\r\n\xC2\xAD\r\n",
                 2},
        LoadCase{"NoColumns", "a\r\n\xC2\xAD\r\n\xC2\xAD\r\n", 0},
        LoadCase{"LinesAfterTheLastSeparator", "a\r\n\xC2\xAD\r\nb\r\nc", 3},
        LoadCase{"EmptyLinesAfterTheLastSeparator", "a\r\n\xC2\xAD\r\n\r\n\r\n", 1},
        LoadCase{"SeparatorWithoutLineEndAtTheEnd", "a\r\n\xC2\xAD", 1},
        LoadCase{"SeparatorFirstInTheFile", "\xC2\xAD\r\na\r\n\xC2\xAD\r\n", 1},
        LoadCase{"SeparatorBytesInsideFields",
                 "x\xC2\xAD\r\n\xC2\xAD \r\n\xAD\r\n\xC2\r\n\xC2\xAD\r\n", 2},
        LoadCase{"HighBytesAnd127And128", "\x7F\x80\x81\xFF\r\n\xE9\r\n\xC2\xAD\r\n", 2},
        LoadCase{"LongFieldsCrossManyBlocks",
                 std::string(100, 'x') + "\r\n" + std::string(37, '\xAD') + "\r\n\xC2\xAD\r\n", 2}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// Random files over the bytes that matter to the reader, line ends and
// separators included, with blocks long enough to use the sixteen-byte path.
TEST(RecordTableTest, RandomFilesLoadAsThePlainReadingDoes) {
  const std::string pieces[] = {"a",        "Zq",   "\r\n", "\r\n", "\r\n\xC2\xAD\r\n",
                                "\xC2\xAD", "\xAD", "\r",   "\n",   std::string(1, '\0'),
                                "\x80",     "\xE9"};
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string content;
    const int length = static_cast<int>(random() % 60);
    // Mostly well-formed files, so that the in-place loading is taken.
    const int choices = round % 3 == 0 ? 12 : 6;
    for (int k = 0; k < length; ++k) {
      content += pieces[random() % static_cast<unsigned>(choices)];
    }
    SCOPED_TRACE(testing::PrintToString(content));
    expectLoadsPlainly(content, static_cast<std::uint32_t>(random() % 4));
    if (testing::Test::HasFailure()) {
      return;
    }
  }
}

// Appending, replacing fields and removing records, on a loaded table, keep
// it equal to the same changes made to plain records, and a save writes them.
TEST(RecordTableTest, ChangesMatchThePlainRecordsAndTheSavedBytes) {
  std::mt19937 random(11);
  std::vector<Record> plain = {{"a", "b"}, {"c", ""}, {"", "d", "extra"}, {"e", "f"}};
  RecordTable table = RecordTable::fromFile(formatRecords(plain), 2);
  for (int step = 0; step < 400; ++step) {
    const std::string text = std::string("t").append(std::to_string(step));
    const unsigned action = random() % 4;
    if (action == 0 || plain.empty()) {
      plain.push_back({text, "x"});
      table.append({text, "x"});
    } else if (action == 1 && plain.size() > 1) {
      const std::size_t i = random() % plain.size();
      plain.erase(plain.begin() + static_cast<long>(i));
      table.remove(static_cast<std::uint32_t>(i));
    } else {
      const std::size_t i = random() % plain.size();
      const std::size_t j = random() % plain[i].size();
      plain[i][j] = text;
      table.replaceField(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), text);
    }
    ASSERT_EQ(table.toRecords(), plain) << "step " << step;
    ASSERT_EQ(table.fileText(), formatRecords(plain)) << "step " << step;
  }
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.fileText(), "");
}

TEST(RecordTableTest, UnchangedTableIsSavedAsOnePieceOfTheLoadedBytes) {
  const std::string file = "a\r\nb\r\n\xC2\xAD\r\nc\r\nd\r\n\xC2\xAD\r\ne\r\nf\r\n\xC2\xAD\r\n";
  RecordTable table = RecordTable::fromFile(file, 2);
  ASSERT_EQ(table.fileContent().size(), 1u);
  EXPECT_EQ(table.fileContent()[0].data(), table.loadedBytes().data());
  // One changed record in the middle: the bytes before and after it stay in place.
  table.replaceField(1, 0, "C");
  const std::vector<std::string_view> pieces = table.fileContent();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1], "C\r\nd\r\n\xC2\xAD\r\n");
  EXPECT_EQ(table.loadedOffset(1), std::nullopt);
  EXPECT_EQ(table.loadedOffset(2), std::optional<std::size_t>(20));
}

}  // namespace
}  // namespace kestrel
