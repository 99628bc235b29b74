// The learning dialogue: folding bytes above 128 into learned codes asks the
// user for the lower-case version of a byte not learned yet, and saves the
// configuration at once with the pair learned. On a UTF-8 console the
// duplicate check and the search know whole characters' letter case instead,
// and ask only about bytes in none; a single-byte console asks as it did.
#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "config/configuration.h"
#include "platform/file_system_wrapper.h"
#include "screens/screens.h"
#include "store/folding.h"
#include "testing/encodings.h"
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
  book.book.config.specialCharacters = c.known;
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

// What a user of the small book sees and leaves: a record stored, one typed
// as a duplicate of it, and a search; with the transcript, the screens' ends
// and the configuration file as it is afterwards ("" when never written).
struct Session {
  std::string transcript;
  Screen inserted;
  std::vector<std::uint32_t> found;
  std::string config;
};

// After the typed record's fields come the lines: the keyword, with the
// replies to any dialogue before and after it.
Session duplicateAndSearch(const ConsoleEncoding* encoding, const std::string& stored,
                           const std::string& typed, const std::vector<std::string>& lines) {
  TempDir dir;
  SmallBook book({{stored, "1"}}, systemFileSystem(), dir.path());
  book.program.encoding = encoding;
  for (const std::string& line : std::vector<std::string>{typed, "1"}) {
    book.console.addLine(line);
  }
  for (const std::string& line : lines) {
    book.console.addLine(line);
  }
  Session session;
  session.inserted = insertRecord(book.program);
  session.found = matchesOf(findRecords(book.program));
  session.transcript = book.console.transcript();
  const std::string config = dir.file("Kestrelbook.cfg");
  session.config = pathExists(config) ? readFileBytes(config) : "";
  EXPECT_EQ(book.console.linesLeft(), 0u);
  return session;
}

struct Utf8Case {
  const char* stored;
  const char* typed;  // the same name in the other case, a duplicate of stored
  const char* keyword;
};

// On a UTF-8 console a whole character is known in both cases: the typed
// record is a duplicate, the keyword in the other case finds the stored one,
// and nothing is asked or written to the configuration file.
TEST(ConsoleEncodingTest, Utf8ConsoleKnowsTheCaseOfWholeCharacters) {
  const std::unique_ptr<ConsoleEncoding> utf8 = utf8Encoding();
  ASSERT_NE(utf8, nullptr);
  const Utf8Case cases[] = {
      {"Jos\xC3\xA9", "JOS\xC3\x89", "OS\xC3\x89"},      // é É
      {"\xC3\x84rger", "\xC3\xA4RGER", "\xC3\xA4r"},     // Ä ä
      {"K\xC3\xB6ln", "K\xC3\x96LN", "\xC3\x96"},        // ö Ö
      {"M\xC3\x9Cller", "m\xC3\xBCller", "\xC3\xBCll"},  // Ü ü
      {"\xCE\xA9mega", "\xCF\x89MEGA", "\xCF\x89m"},     // Ω ω
      {"\xD0\x94om", "\xD0\xB4OM", "\xD0\xB4o"},         // Д д
      {"\xCE\xA3igma", "\xCF\x83IGMA", "\xCF\x83"},      // Σ σ
      {"Stra\xC3\x9F"
       "e",
       "STRA\xE1\xBA\x9E"
       "E",
       "a\xE1\xBA\x9E"},                                                          // ß ẞ
      {"\xE6\x97\xA5\xE6\x9C\xAC", " \xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x9C\xAC"},  // 日本, no case
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const Session session = duplicateAndSearch(utf8.get(), c.stored, c.typed, {c.keyword});
    // The C library lowers the capital sharp s to the small one; Wine's
    // letter case leaves it as it is, and it then matches itself alone.
    const bool sharpS = std::string_view(c.typed).find("\xE1\xBA\x9E") != std::string_view::npos;
    if (sharpS && session.found == std::vector<std::uint32_t>{1}) {
      EXPECT_EQ(session.inserted, Screen(screen::MainMenu{}));
    } else {
      EXPECT_EQ(session.inserted, Screen(screen::ShowRecord{0}));
      EXPECT_EQ(session.found, (std::vector<std::uint32_t>{0, 1}));
    }
    EXPECT_EQ(taughtBytes(session.transcript), "");
    EXPECT_EQ(session.config, "");
  }
  // A folded character never equals ASCII: not its bytes' learned digits, not a letter.
  const Session digits = duplicateAndSearch(utf8.get(), "\xC3\xA9", "195169", {"169"});
  EXPECT_EQ(digits.inserted, Screen(screen::MainMenu{}));
  EXPECT_EQ(digits.found, std::vector<std::uint32_t>{1});
  const Session letter =
      duplicateAndSearch(utf8.get(), "\xE2\x84\xAA", "k", {"k"});  // the Kelvin sign
  EXPECT_EQ(letter.inserted, Screen(screen::MainMenu{}));
  EXPECT_EQ(letter.found, std::vector<std::uint32_t>{1});
}

// A byte in no whole character is still asked about, once, and its pair kept.
TEST(ConsoleEncodingTest, Utf8ConsoleAsksAboutABrokenSequence) {
  const std::unique_ptr<ConsoleEncoding> utf8 = utf8Encoding();
  ASSERT_NE(utf8, nullptr);
  const Session session = duplicateAndSearch(utf8.get(), "K\xC4ln \xC3\xA9", "k\xE4ln \xC3\x89",
                                             {"\xE4", "\xE4", "\xC4L"});
  EXPECT_EQ(session.inserted, Screen(screen::ShowRecord{0}));
  EXPECT_EQ(session.found, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(taughtBytes(session.transcript), "\xC4\xE4");
  EXPECT_TRUE(session.config.ends_with("[special_characters]\r\n\xC4 228\r\n\xE4 228\r\n"))
      << session.config;
}

// On a console of one byte a character, and in the C locale, the same session
// goes byte for byte as without an encoding: every byte above 128 asked about.
TEST(ConsoleEncodingTest, SingleByteConsolesAskAsBefore) {
  std::unique_ptr<ConsoleEncoding> encodings[] = {latin1Encoding(), encodingNamed({"C", "850"})};
  if (encodings[0] == nullptr) {
    GTEST_SKIP() << "the system has no ISO-8859-1 locale (scripts/test makes en_US.ISO-8859-1)";
  }
  // The replies for C3, A9 and 89 in the duplicate check, the keyword, the reply for C9.
  const std::vector<std::string> lines = {"\xE3", "\xE9", "\xE9", "\xC9", "\xE9"};
  const Session before = duplicateAndSearch(nullptr, "Jos\xC3\xA9", "JOS\xC3\x89", lines);
  EXPECT_EQ(taughtBytes(before.transcript), "\xC3\xA9\x89\xC9");
  for (const std::unique_ptr<ConsoleEncoding>& encoding : encodings) {
    ASSERT_NE(encoding, nullptr);
    const Session session = duplicateAndSearch(encoding.get(), "Jos\xC3\xA9", "JOS\xC3\x89", lines);
    EXPECT_EQ(session.transcript, before.transcript);
    EXPECT_EQ(session.inserted, before.inserted);
    EXPECT_EQ(session.found, before.found);
    EXPECT_EQ(session.config, before.config);
  }
}

}  // namespace
}  // namespace kestrel
