// The record file: its exact bytes and the loading rules.
#include "store/record_file.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrel
