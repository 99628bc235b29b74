// The learning dialogue: folding bytes above 128 into learned codes asks the
// user for the lower-case version of a byte not learned yet, and saves the
// configuration at once with the pair learned.
#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "config/configuration.h"
#include "screens/screens.h"
#include "store/folding.h"
#include "testing/small_book.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

// The dialogue for a byte not learned yet, with the small book's margin.
std::string dialogue(char byte) {
  return "\n" + M + "Character " + byte + "was not yet used.\n\n" + M +
         "Please enter its lower case version: ";
}

struct FoldCase {
  const char* name;
  std::string text;
  std::map<unsigned char, std::uint32_t> known;
  std::vector<std::string> replies;
  std::string folded;
  std::string taught;  // the bytes asked about, in order
  friend void PrintTo(const FoldCase& c, std::ostream* out) { *out << c.name; }
};

// Counts the files renamed into place at target, that is the saves of that
// file that succeeded.
class CountingFileSystem : public FileSystemWrapper {
 public:
  CountingFileSystem() : FileSystemWrapper(systemFileSystem()) {}
  Status rename(const std::string& from, const std::string& to) override {
    saves += to == target;
    return FileSystemWrapper::rename(from, to);
  }
  std::string target;
  std::size_t saves = 0;
};

class FoldingTest : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldingTest, ReplacesSpecialBytesByTheirCodes) {
  const FoldCase& c = GetParam();
  TempDir dir;
  CountingFileSystem files;
  SmallBook book({}, files, dir.path());
  files.target = book.book.configFilePath();
  book.program.config.specialCharacters = c.known;
  for (const std::string& reply : c.replies) {
    book.console.addLine(reply);
  }
  EXPECT_EQ(foldSpecialCharacters(c.text, casePairs(book.program)), c.folded);
  std::string dialogues;
  for (char byte : c.taught) {
    dialogues += dialogue(byte);
  }
  EXPECT_EQ(book.console.transcript(), dialogues);
  EXPECT_EQ(book.console.linesLeft(), 0u);
  // Each learned pair was written to the configuration file at once.
  EXPECT_EQ(files.saves, c.taught.size());
  if (!c.taught.empty()) {
    EXPECT_EQ(parseConfiguration(readFileBytes(dir.file("Kestrelbook.cfg"))).specialCharacters,
              book.program.config.specialCharacters);
    EXPECT_EQ(book.program.config.specialCharacters.size(), c.known.size() + c.taught.size());
  }
}

std::string allPlainBytes() {
  std::string text;
  for (int byte = 0; byte <= 128; ++byte) {
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FoldingTest,
    testing::Values(FoldCase{"Empty", "", {}, {}, "", ""},
                    FoldCase{"BytesUpTo128AreKept", allPlainBytes(), {}, {}, allPlainBytes(), ""},
                    FoldCase{"Byte129IsFolded",
                             "\x80\x81",
                             {{0x81, 7}},
                             {},
                             "\x80"
                             "7",
                             ""},
                    FoldCase{
                        "RepeatedByteIsAskedOnce", "\xC4-\xC4", {}, {"\xE4"}, "228-228", "\xC4"},
                    FoldCase{"TwoUnlearnedBytesInOrder",
                             "\xE9\xC4\xE9",
                             {},
                             {"\xE9", "\xE4"},
                             "233228233",
                             "\xE9\xC4"},
                    FoldCase{"TaughtLetterFoldsToItsDigits", "\xC1", {}, {"a"}, "97", "\xC1"},
                    FoldCase{"CodeZero", "x\xFF", {{0xFF, 0}}, {}, "x0", ""},
                    FoldCase{"FoldedTextFoldsToItself", "228b", {}, {}, "228b", ""}),
    [](const testing::TestParamInfo<FoldCase>& info) { return info.param.name; });

TEST(FoldingTest, TaughtPairMakesTwoTextsEqual) {
  TempDir dir;
  SmallBook book({}, systemFileSystem(), dir.path());
  book.console.addLine("\xE4");  // the lower-case version of C4 is E4
  book.console.addLine("\xE4");  // and E4 is its own
  EXPECT_EQ(lowerAscii(foldSpecialCharacters("\xC4rger", casePairs(book.program))),
            lowerAscii(foldSpecialCharacters("\xE4RGER", casePairs(book.program))));
}

TEST(LearningDialogueTest, WrongLengthRepliesAreRefusedAndThePairIsKept) {
  TempDir dir;
  SmallBook book({}, systemFileSystem(), dir.path());
  for (const char* reply : {"", "ab", "\xC3\xA4", " "}) {
    book.console.addLine(reply);
  }
  EXPECT_EQ(foldSpecialCharacters("\xC4", casePairs(book.program)), "32");
  const std::string again = "\n" + M + "Please enter its lower case version: ";
  EXPECT_EQ(book.console.transcript(), dialogue('\xC4') + again + again + again);
  const std::string file = readFileBytes(dir.file("Kestrelbook.cfg"));
  EXPECT_TRUE(file.ends_with("\r\n[special_characters]\r\n\xC4 32\r\n")) << file;
  EXPECT_EQ(parseConfiguration(file).specialCharacters,
            (std::map<unsigned char, std::uint32_t>{{0xC4, 32}}));
}

TEST(LearningDialogueTest, EndOfInputEndsTheProgram) {
  TempDir dir;
  SmallBook book({}, systemFileSystem(), dir.path());
  book.console.addLine("toolong");
  EXPECT_THROW(foldSpecialCharacters("\xC4", casePairs(book.program)), FatalError);
  EXPECT_TRUE(book.program.config.specialCharacters.empty());
}

}  // namespace
}  // namespace kestrel
