// The record file: its exact bytes and the loading rules.
#include "store/record_file.h"

#include <gtest/gtest.h>

#include "base/lines.h"

namespace kestrel {
namespace {

// Two columns; Red, 12 and Blue, an empty field.
const std::string kExampleFile =
    "\x52\x65\x64\r\n\x31\x32\r\n\xC2\xAD\r\n\x42\x6C\x75\x65\r\n\r\n\xC2\xAD\r\n";
const std::vector<Record> kExampleRecords = {{"Red", "12"}, {"Blue", ""}};

TEST(RecordFileTest, ExampleIsWrittenAndReadByteForByte) {
  ASSERT_EQ(kExampleFile.size(), 25u);
  EXPECT_EQ(formatRecords(kExampleRecords), kExampleFile);
  EXPECT_EQ(parseRecords(kExampleFile, 2), kExampleRecords);
}

struct LoadCase {
  const char* name;
  std::string content;
  std::vector<Record> records;  // read with two columns
  friend void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }
};

class LoadingTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadingTest, GivesTheTable) {
  EXPECT_EQ(parseRecords(GetParam().content, 2), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadingTest,
    testing::Values(
        LoadCase{"LineFeedsAlone", "Red\n12\n\xC2\xAD\nBlue\n\n\xC2\xAD\n", kExampleRecords},
        LoadCase{"CarriageReturnsAlone", "Red\r12\r\xC2\xAD\rBlue\r\r\xC2\xAD\r", kExampleRecords},
        LoadCase{"LastSeparatorWithoutLineEnd", "Red\r\n12\r\n\xC2\xAD\r\nBlue\r\n\r\n\xC2\xAD",
                 kExampleRecords},
        LoadCase{"EmptyFile", "", {}},
        LoadCase{
            "SeparatorsInARowGiveEmptyFields", "\xC2\xAD\r\n\xC2\xAD\r\n", {{"", ""}, {"", ""}}},
        LoadCase{"ShortRecordIsPadded", "a\r\n\xC2\xAD\r\n", {{"a", ""}}},
        LoadCase{"LongRecordKeepsItsFields", "a\r\nb\r\nc\r\n\xC2\xAD\r\n", {{"a", "b", "c"}}},
        LoadCase{"FieldsAfterTheLastSeparatorFormARecord",
                 "a\r\n\xC2\xAD\r\nb\r\nc",
                 {{"a", ""}, {"b", "c"}}},
        LoadCase{"TrailingEmptyLinesMakeNoRecord", "a\r\n\xC2\xAD\r\n\r\n\r\n", {{"a", ""}}},
        LoadCase{"SeparatorInsideALineIsText",
                 "x\xC2\xAD\r\n\xC2\xAD \r\n\xC2\xAD\r\n",
                 {{"x\xC2\xAD", "\xC2\xAD "}}},
        LoadCase{"HighBytesAreText", "\xFF\x80\r\n\xC2\r\n\xC2\xAD\r\n", {{"\xFF\x80", "\xC2"}}}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// The records of the rule read line by line: a line that is the separator
// ends a record, any other is a field; the lines after the last separator
// form one more record unless they are all empty.
std::vector<Record> lineByLine(std::string_view content) {
  std::vector<Record> records(1);
  bool hasText = false;
  LineReader lines(content);
  for (std::string_view line; lines.next(line);) {
    if (line == kRecordSeparator) {
      records.emplace_back();
      hasText = false;
    } else {
      records.back().emplace_back(line);
      hasText = hasText || !line.empty();
    }
  }
  if (!hasText) {
    records.pop_back();
  }
  return records;
}

// Calls check(text) for every text of up to most pieces.
template <class Check>
void everyText(const std::vector<std::string>& pieces, std::size_t most, Check check,
               const std::string& text = "") {
  check(text);
  for (std::size_t i = 0; most > 0 && i < pieces.size(); ++i) {
    everyText(pieces, most - 1, check, text + pieces[i]);
  }
}

const std::vector<std::string> kPieces = {"a", "\r", "\n", "\xC2", "\xAD", "\xC2\xAD"};

TEST(RecordFileTest, RecordsAreSplitAsTheLinesReadOneByOneSay) {
  everyText(kPieces, 6, [](const std::string& text) {
    ASSERT_EQ(parseRecords(text, 0), lineByLine(text)) << testing::PrintToString(text);
  });
}

// A separator line found in the start of a text, more to come, is the one
// the whole text has there; one whose line end and a byte after it are in
// that start is found.
TEST(RecordFileTest, ASeparatorLineFoundBeforeTheRestIsReadIsTheWholeTextsOne) {
  everyText(kPieces, 5, [](const std::string& text) {
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      for (std::size_t from = 0; from <= cut; ++from) {
        const SeparatorLine whole = findSeparatorLine(text, from);
        const SeparatorLine start =
            findSeparatorLine(std::string_view(text).substr(0, cut), from, true);
        const bool findable = whole.found() && whole.end < cut;
        ASSERT_TRUE(start.found() ? start.begin == whole.begin && start.end == whole.end
                                  : !findable)
            << testing::PrintToString(text) << " cut to " << cut << ", from " << from;
      }
    }
  });
}

}  // namespace
}  // namespace kestrel
