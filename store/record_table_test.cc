// The record table against the plain line-by-line reading and writing of the
// record file: loading, the bytes a save writes, and changes to the table.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "store/line_scan.h"
#include "store/record_file.h"
#include "store/record_table.h"
#include "store/table_layout.h"
#include "testing/saved_text.h"

namespace kestrel {
namespace {

// Checks the table loaded from content (by kernel, or by the fastest one, in
// at most parts parts side by side) against the plain reading of it.
void expectLoadsPlainly(const std::string& content, std::uint32_t columnCount,
                        LineKernel kernel = nullptr, std::size_t parts = 1) {
  const std::vector<Record> plain = parseRecords(content, columnCount);
  const RecordTable table =
      TableLayout::fromFile(content, columnCount, LoadSettings{kernel, parts});
  EXPECT_EQ(table.toRecords(), plain);
  EXPECT_EQ(savedText(table), formatRecords(plain));
  ASSERT_EQ(table.size(), plain.size());
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    ASSERT_EQ(table.fieldCount(i), plain[i].size());
    for (std::uint32_t j = 0; j < table.fieldCount(i); ++j) {
      EXPECT_EQ(table.field(i, j), plain[i][j]);
    }
  }
}

std::string repeated(std::string_view text, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) {
    all += text;
  }
  return all;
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
        LoadCase{"EverySeparatorABlockCanHold", repeated("\xC2\xAD\r\n", 50), 1},
        LoadCase{"ManyOneLetterRecordsInABlock", repeated("a\r\n\xC2\xAD\r\n", 40), 2},
        LoadCase{"LongFieldsCrossManyBlocks",
                 std::string(100, 'x') + "\r\n" + std::string(37, '\xAD') + "\r\n\xC2\xAD\r\n", 2}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// The same content with LF alone in place of every CR LF.
std::string withLineFeeds(std::string content) {
  for (std::size_t at = content.find("\r\n"); at != std::string::npos;
       at = content.find("\r\n", at)) {
    content.erase(at, 1);
  }
  return content;
}

// Random files over the bytes that matter to the reader, line ends and
// separators included, long enough to span several blocks of every kernel;
// each kernel, with CR LF and with LF alone, in one to four parts.
TEST(RecordTableTest, RandomFilesLoadAsThePlainReadingDoes) {
  const std::string pieces[] = {"a",        "Zq",   "\r\n", "\r\n", "\r\n\xC2\xAD\r\n",
                                "\xC2\xAD", "\xAD", "\r",   "\n",   std::string(1, '\0'),
                                "\x80",     "\xE9"};
  for (const NamedLineKernel& kernel : lineKernels()) {
    SCOPED_TRACE(kernel.name);
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
      std::string content;
      const int length = static_cast<int>(random() % 90);
      // Mostly well-formed files, so that the in-place loading is taken.
      const int choices = round % 3 == 0 ? 12 : 6;
      for (int k = 0; k < length; ++k) {
        content += pieces[random() % static_cast<unsigned>(choices)];
      }
      if (round % 2 == 1) {
        content = withLineFeeds(content);
      }
      SCOPED_TRACE(testing::PrintToString(content));
      expectLoadsPlainly(content, static_cast<std::uint32_t>(random() % 4), kernel.kernel,
                         1 + static_cast<std::size_t>(round % 4));
      if (testing::Test::HasFailure()) {
        return;
      }
    }
  }
}

// The separator line at every position of two blocks of sixty-four bytes,
// so that its bytes and line end fall on every boundary of every kernel's
// vectors, followed by more records, by nothing, by a line end alone or by
// other bytes; with CR LF and with LF alone.
TEST(RecordTableTest, SeparatorAtEveryPositionLoadsAsThePlainReadingDoes) {
  const std::string endings[] = {"", "b\r\n\xC2\xAD\r\n", "\xC2\xAD\r\n", "\r\n", "\r", "c"};
  for (const NamedLineKernel& kernel : lineKernels()) {
    SCOPED_TRACE(kernel.name);
    for (std::size_t position = 0; position < 130; ++position) {
      // A first record whose field lines put the separator's AD at position
      // (with LF alone, one byte earlier); none can put it at 0 or 2.
      if (position == 0 || position == 2) {
        continue;
      }
      const std::string head = position == 1 ? "" : std::string(position - 3, 'x') + "\r\n";
      for (const std::string& ending : endings) {
        for (const bool lineFeedsOnly : {false, true}) {
          std::string content = head + "\xC2\xAD\r\n" + ending;
          if (lineFeedsOnly) {
            content = withLineFeeds(content);
          }
          SCOPED_TRACE(testing::PrintToString(content));
          for (const std::uint32_t columns : {0u, 1u, 3u}) {
            expectLoadsPlainly(content, columns, kernel.kernel);
          }
          if (testing::Test::HasFailure()) {
            return;
          }
        }
      }
    }
  }
}

// A file loaded in parts: the parts start after the separator lines nearest
// their shares, so the second part starts at each record of a file in turn,
// short records and a broken line end in either part included.
TEST(RecordTableTest, PartsLoadedSideBySideJoinAsOnePass) {
  // Twelve records of 10 to 21 bytes: over 128 bytes, so that each share
  // starts in a different record as the first grows.
  const std::string rest =
      "bb\r\ncc\r\n\xC2\xAD\r\nd\r\n\xC2\xAD\r\n" + repeated("eeee\r\nf\xE9\r\n\xC2\xAD\r\n", 10);
  for (std::size_t first = 0; first < 40; ++first) {
    const std::string head = std::string(first, 'a') + "\r\n\xC2\xAD\r\n";
    for (const std::string& tail : {std::string(), std::string("g\r\n"), std::string("h\ni")}) {
      for (const bool lineFeedsOnly : {false, true}) {
        std::string content = head + rest + tail;
        if (lineFeedsOnly) {
          content = withLineFeeds(content);
        }
        SCOPED_TRACE(testing::PrintToString(content));
        for (const std::size_t parts : {2u, 3u, 5u}) {
          expectLoadsPlainly(content, 2, nullptr, parts);
        }
        if (testing::Test::HasFailure()) {
          return;
        }
      }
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
    ASSERT_EQ(savedText(table), formatRecords(plain)) << "step " << step;
  }
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(savedText(table), "");
}

TEST(RecordTableTest, UnchangedTableIsSavedAsOnePieceOfTheLoadedBytes) {
  const std::string file = "a\r\nb\r\n\xC2\xAD\r\nc\r\nd\r\n\xC2\xAD\r\ne\r\nf\r\n\xC2\xAD\r\n";
  RecordTable table = RecordTable::fromFile(file, 2);
  ASSERT_EQ(savedPieces(table).size(), 1u);
  EXPECT_EQ(savedPieces(table)[0].data, TableLayout(table).loadedBytes().data());
  // One changed record in the middle: the bytes before and after it stay in place.
  table.replaceField(1, 0, "C");
  const std::vector<SavedPiece> pieces = savedPieces(table);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].data, TableLayout(table).loadedBytes().data());
  EXPECT_EQ(pieces[2].data, TableLayout(table).loadedBytes().data() + 20);
  EXPECT_EQ(savedText(table).substr(pieces[0].size, pieces[1].size), "C\r\nd\r\n\xC2\xAD\r\n");
  EXPECT_EQ(TableLayout(table).loadedOffset(1), std::nullopt);
  EXPECT_EQ(TableLayout(table).loadedOffset(2), std::optional<std::size_t>(20));
}

// Records with fewer fields than columns stay where the file has them: the
// missing fields are empty fields of the table, and the first save writes
// them as empty lines, whichever line ends the file had.
TEST(RecordTableTest, ShortRecordsStayInPlaceAndAreSavedPadded) {
  for (const bool lineFeedsOnly : {false, true}) {
    std::string file = "a\r\n\xC2\xAD\r\n\xC2\xAD\r\nb\r\nc\r\nd\r\ne\r\n\xC2\xAD\r\n";
    if (lineFeedsOnly) {
      file = withLineFeeds(file);
    }
    RecordTable table = RecordTable::fromFile(file, 3);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(TableLayout(table).loadedOffset(0), std::optional<std::size_t>(0));
    EXPECT_EQ(TableLayout(table).loadedOffset(1).has_value(), true);
    EXPECT_EQ(table.fieldCount(0), 3u);
    EXPECT_EQ(table.fieldCount(1), 3u);
    EXPECT_EQ(table.fieldCount(2), 4u);
    EXPECT_EQ(table.field(0, 2), "");
    EXPECT_EQ(table.fieldLines(1), "");
    const std::vector<Record> padded = {{"a", "", ""}, {"", "", ""}, {"b", "c", "d", "e"}};
    EXPECT_EQ(table.toRecords(), padded);
    EXPECT_EQ(savedText(table), formatRecords(padded));
    table.replaceField(0, 1, "f");
    EXPECT_EQ(table.toRecordAt(0), (Record{"a", "f", ""}));
    EXPECT_EQ(savedText(table),
              formatRecords({{"a", "f", ""}, {"", "", ""}, {"b", "c", "d", "e"}}));
  }
}

// A short record's padding depends on how many lines it has: records of one
// and two lines, whose line feeds fall at every offset of a word and of a
// vector, are padded as the plain reading pads them.
TEST(RecordTableTest, ShortRecordsOfEveryLengthAreSavedPadded) {
  std::string file;
  for (std::size_t first = 0; first < 20; ++first) {
    file += std::string(first, 'q') + "\r\n\xC2\xAD\r\n";
    for (std::size_t second = 0; second < 20; ++second) {
      file += std::string(first, 'q') + "\r\n" + std::string(second, '\xAD') + "\r\n\xC2\xAD\r\n";
    }
  }
  for (const std::uint32_t columns : {2u, 3u, 9u}) {
    SCOPED_TRACE(columns);
    expectLoadsPlainly(file, columns);
    expectLoadsPlainly(withLineFeeds(file), columns);
  }
}

// A save hands its pieces over in batches; thousands of short records, of a
// file with LF line ends and of one with CR LF, make many pieces each, and
// every one must arrive.
TEST(RecordTableTest, ManyShortRecordsOfALineFeedFileAreSavedWhole) {
  std::vector<Record> records;
  std::string file;
  for (int i = 0; i < 3000; ++i) {
    // Some fields long enough for the line ends to be counted in many blocks.
    const std::string first = std::to_string(i) + std::string(i % 7 == 0 ? 5000 : 0, 'z');
    records.push_back({first, i % 3 == 0 ? "y" : ""});
    file += first + (i % 3 == 0 ? "\ny" : "") + "\n\xC2\xAD\n";
  }
  std::string withReturns;
  for (const char c : file) {
    withReturns += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  for (const std::string& content : {file, withReturns}) {
    const RecordTable table = RecordTable::fromFile(content, 2);
    EXPECT_EQ(TableLayout(table).loadedBytes().size(), content.size());  // loaded in place
    EXPECT_EQ(savedText(table), formatRecords(records));
  }
}

// The special bytes of a loaded file are those of its fields: the separator
// lines' two bytes count only where a field holds them too, in a record or
// after the last separator line.
TEST(RecordTableTest, LoadedSpecialBytesLeaveOutTheSeparatorLines) {
  struct Case {
    std::string file;
    std::vector<unsigned> bytes;
  };
  const std::string separator = "\xC2\xAD\r\n";
  const std::string filler(40, 'x');  // spreads the bytes over several blocks
  const Case cases[] = {
      {filler + "\r\n" + separator + separator, {}},
      {filler + "\xE9\r\n" + separator + "\xFF\r\n" + separator, {0xE9, 0xFF}},
      {filler + "\xC2\r\n" + separator + separator, {0xC2}},
      {filler + "\r\n\xAD" + filler + "\r\n" + separator, {0xAD}},
      {filler + "\r\n" + separator + "\xC2\xAD\r\n\xC2\xAD", {0xC2, 0xAD}},
      {withLineFeeds(filler + "\x81\r\n" + separator + separator), {0x81}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    std::bitset<256> expected;
    for (const unsigned byte : c.bytes) {
      expected.set(byte);
    }
    EXPECT_EQ(RecordTable::fromFile(c.file, 1).loadedSpecialBytes(), expected);
  }
}

// A large table's save fills the buffer of copies many times over: the
// bytes written are those of the plain rule, padded and converted, and a
// write that fails or throws stops the save.
TEST(RecordTableTest, LargeTableSaveWritesThePlainBytesAndStopsWhenAWriteFails) {
  for (const std::string lineEnd : {"\r\n", "\n"}) {
    std::string file;
    for (std::uint32_t i = 0; i < 400000; ++i) {
      file += "field " + std::to_string(i) + lineEnd + "second" + lineEnd + "\xC2\xAD" + lineEnd;
    }
    ASSERT_GT(file.size(), std::size_t{8} << 20);  // sixteen buffers of copies and more
    // Three columns: every record is short of one.
    RecordTable table = RecordTable::fromFile(file, 3);
    table.replaceField(200000, 0, "edited");
    const std::string expected = formatRecords(table.toRecords());
    std::string written;
    int batches = 0;
    EXPECT_TRUE(table.writeContent([&](const std::vector<std::string_view>& pieces) {
      ++batches;
      for (const std::string_view piece : pieces) {
        written.append(piece);
      }
      return true;
    }));
    EXPECT_GT(batches, 2);
    EXPECT_TRUE(written == expected);
    int calls = 0;
    EXPECT_FALSE(
        table.writeContent([&](const std::vector<std::string_view>&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
    EXPECT_THROW(table.writeContent([](const std::vector<std::string_view>&) -> bool {
      throw std::runtime_error("no room");
    }),
                 std::runtime_error);
  }
}

}  // namespace
}  // namespace kestrel
