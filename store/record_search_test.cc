// The fast keyword search and duplicate check against the plain rule, on the
// same tables: the same answers, and the same bytes asked about in the same
// order, including bytes not learned yet, bytes 127 and 128, fields beyond
// the column count and the separator's bytes; and on a UTF-8 console, whole
// characters in both cases beside broken sequences.
#include <gtest/gtest.h>

#include <random>

#include "store/folding.h"
#include "store/record_file.h"
#include "store/record_search.h"
#include "store/table_layout.h"
#include "testing/encodings.h"
#include "testing/saved_text.h"

namespace kestrel {
namespace {

// The learned pairs of one run, and the bytes it was asked about, in order.
struct Teacher {
  std::map<unsigned char, std::uint32_t> codes;
  std::string asked;
  const ConsoleEncoding* encoding = nullptr;

  CasePairs pairs() {
    return CasePairs{codes,
                     [this](unsigned char byte) {
                       asked.push_back(static_cast<char>(byte));
                       // Upper-case Latin-1 letters pair with the letter 32 above.
                       codes[byte] = byte >= 0xC0 && byte <= 0xDE ? byte + 32 : byte;
                     },
                     encoding};
  }
};

// Bytes that make the comparisons interesting: ASCII in both cases, digits
// that a folded byte also gives, whitespace, 127, 128, the separator's bytes
// and letters above 128 in both cases.
const std::string kAlphabet = "aAbZz 9\t2\x7F\x80\xC2\xAD\xC9\xE9\xFF";
// The pieces of texts on a UTF-8 console: whole characters in both cases (É
// é Ω ω ẞ ß), whose bytes also come alone, and ASCII.
const std::vector<std::string> kUtf8Pieces = {
    "a",        "A",        " ",        "9",        "\x80",
    "\xC3\x89", "\xC3\xA9", "\xCE\xA9", "\xCF\x89", "\xE1\xBA\x9E",
    "\xC3\x9F", "\xC3",     "\xA9",     "\xE1",     "\xC2\xAD"};

// A double-byte code page as the tests make it up: a lead byte 81 to 9F takes
// a second byte 40 to FC, ASCII letters among them; A1 to DF stand alone. A
// second byte "A" to "Z" is the upper case of the one 32 above.
class DoubleBytes : public ConsoleEncoding {
 public:
  bool multiByte() const override { return true; }
  bool asciiStandsAlone() const override { return false; }
  bool utf8() const override { return false; }
  std::size_t characterLength(std::string_view text) const override {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead >= 0xA1 && lead <= 0xDF) {
      return 1;
    }
    const bool second = text.size() > 1 && static_cast<unsigned char>(text[1]) >= 0x40 &&
                        static_cast<unsigned char>(text[1]) <= 0xFC;
    return lead >= 0x81 && lead <= 0x9F && second ? 2 : 0;
  }
  void appendLowerCase(std::string_view character, std::string& out) const override {
    char32_t point = static_cast<unsigned char>(character[0]);
    if (character.size() == 2) {
      const char trail = character[1];
      point = point << 8 |
              static_cast<unsigned char>(trail >= 'A' && trail <= 'Z' ? trail + 32 : trail);
    }
    appendUtf8(0x10000 + point, out);
  }
};
const std::vector<std::string> kDoubleBytePieces = {"a",
                                                    "A",
                                                    "b",
                                                    " ",
                                                    "9",
                                                    "\x81"
                                                    "A",
                                                    "\x81"
                                                    "a",
                                                    "\x81",
                                                    "\xB1",
                                                    "\x81\x81",
                                                    "\x80"};

// The pieces texts are made of: the alphabet's bytes, or kUtf8Pieces on a UTF-8 console.
const std::vector<std::string>* gPieces = nullptr;

std::string randomText(std::mt19937& random, std::size_t longest) {
  std::string text;
  for (std::size_t k = random() % (longest + 1); k > 0; --k) {
    if (gPieces != nullptr) {
      text.append((*gPieces)[random() % gPieces->size()]);
    } else {
      text.push_back(kAlphabet[random() % kAlphabet.size()]);
    }
  }
  return text;
}

// A table partly loaded from a file, partly typed and edited, with some
// records longer than the two columns.
RecordTable randomTable(std::mt19937& random) {
  std::vector<Record> loaded;
  for (std::size_t i = random() % 12; i > 0; --i) {
    Record record;
    for (std::size_t j = 2 + random() % 2; j > 0; --j) {
      record.push_back(randomText(random, 4));
    }
    if (record[0] != kRecordSeparator) {
      loaded.push_back(record);
    }
  }
  RecordTable table = RecordTable::fromFile(formatRecords(loaded), 2);
  for (std::size_t k = random() % 4; k > 0; --k) {
    const unsigned action = random() % 3;
    if (action == 0 || table.empty()) {
      table.append({randomText(random, 4), randomText(random, 4)});
    } else if (action == 1) {
      table.remove(random() % table.size());
    } else {
      table.replaceField(random() % table.size(), random() % 2, randomText(random, 4));
    }
  }
  return table;
}

// Some bytes known before the run starts, the same for both ways.
Teacher randomTeacher(std::mt19937& random, const ConsoleEncoding* encoding) {
  Teacher teacher;
  teacher.encoding = encoding;
  const std::string known = encoding != nullptr ? kAlphabet + "\xC3\xA9\xE1\x81" : kAlphabet;
  for (const char c : known) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 128 && random() % 2 == 0) {
      teacher.codes[byte] = byte;
    }
  }
  return teacher;
}

void findMatchesAsThePlainRule(const ConsoleEncoding* encoding) {
  std::mt19937 random(3);
  for (int round = 0; round < 4000; ++round) {
    const RecordTable table = randomTable(random);
    Teacher before = randomTeacher(random, encoding);
    const std::string keyword = searchForm(randomText(random, 3), before.pairs());
    if (keyword.empty()) {
      continue;
    }
    before.asked.clear();
    Teacher fast = before;
    Teacher plain = before;
    const std::vector<std::uint32_t> found = findMatches(table, keyword, fast.pairs());
    const std::vector<std::uint32_t> expected = findMatchesPlainly(table, keyword, plain.pairs());
    ASSERT_EQ(found, expected) << "round " << round << " keyword "
                               << testing::PrintToString(keyword);
    ASSERT_EQ(fast.asked, plain.asked)
        << "round " << round << " file " << testing::PrintToString(savedText(table)) << " loaded "
        << testing::PrintToString(std::string(TableLayout(table).loadedBytes())) << " keyword "
        << testing::PrintToString(keyword);
    ASSERT_EQ(fast.codes, plain.codes) << "round " << round;
  }
}

void findDuplicateAsThePlainRule(const ConsoleEncoding* encoding) {
  std::mt19937 random(5);
  int duplicates = 0;
  for (int round = 0; round < 4000; ++round) {
    RecordTable table = randomTable(random);
    // Often a changed copy of a stored record, so that equal records occur.
    Record fresh = {randomText(random, 3), randomText(random, 3)};
    if (!table.empty() && random() % 2 == 0) {
      fresh = table.toRecordAt(random() % table.size());
      fresh.resize(2);
      // Surrounding whitespace does not count.
      fresh[random() % 2] = std::string(" ").append(fresh[0]).append("\t");
    }
    table.append(fresh);
    Teacher fast = randomTeacher(random, encoding);
    Teacher plain = fast;
    const std::uint32_t newIndex = table.size() - 1;
    const auto found = findDuplicate(table, newIndex, fast.pairs());
    ASSERT_EQ(found, findDuplicatePlainly(table, newIndex, plain.pairs())) << "round " << round;
    ASSERT_EQ(fast.asked, plain.asked) << "round " << round;
    duplicates += found.has_value();
  }
  EXPECT_GT(duplicates, 100);  // the rounds do exercise the equal case
}

TEST(RecordSearchTest, FindMatchesAsThePlainRuleDoes) {
  findMatchesAsThePlainRule(nullptr);
}

TEST(RecordSearchTest, FindDuplicateAsThePlainRuleDoes) {
  findDuplicateAsThePlainRule(nullptr);
}

// On a UTF-8 console: whole characters fold by the system, broken ones are
// asked about, in the plain rule's order.
TEST(RecordSearchTest, OnAUtf8ConsoleFindsAsThePlainRuleDoes) {
  const std::unique_ptr<ConsoleEncoding> utf8 = utf8Encoding();
  ASSERT_NE(utf8, nullptr);
  gPieces = &kUtf8Pieces;
  findMatchesAsThePlainRule(utf8.get());
  findDuplicateAsThePlainRule(utf8.get());
  gPieces = nullptr;
}

// On a UTF-8 console, a loaded file of two-byte letters is passed over many
// bytes at a time: a sequence broken among them, at any place in such a run
// of bytes and at a line's end, is still asked about as the plain rule asks,
// and a whole one is not.
TEST(RecordSearchTest, OnAUtf8ConsoleABrokenSequenceAmongLettersIsAskedAbout) {
  const std::unique_ptr<ConsoleEncoding> utf8 = utf8Encoding();
  ASSERT_NE(utf8, nullptr);
  const struct {
    const char* piece;
    bool asks;
  } cases[] = {
      {"\xC3\xB6", false},     {"\xC2\x80\xDF\xBF", false},
      {"\xC3x", true},         {"\xC3", true},
      {"x\xB6", true},         {"\xC3\xB6\xB6", true},
      {"\xC3\xC3\xB6", true},  {"\xC0\x80", true},
      {"\xE1\xBA\x9E", false},
  };
  const std::string letters = "M\xC3\xBCller \xC3\x96l Gr\xC3\xBC\xC3\x9F Gott";
  for (const auto& each : cases) {
    for (std::size_t offset = 0; offset < 80; ++offset) {
      SCOPED_TRACE(testing::PrintToString(std::string(each.piece)) + " at " +
                   std::to_string(offset));
      std::vector<Record> records(5, Record{letters, letters + letters, "plain"});
      records[2][1] = letters + std::string(offset, 'a') + each.piece;
      const RecordTable table = RecordTable::fromFile(formatRecords(records), 3);
      Teacher fast;
      fast.encoding = utf8.get();
      Teacher plain = fast;
      EXPECT_EQ(findMatches(table, "plain", fast.pairs()),
                findMatchesPlainly(table, "plain", plain.pairs()));
      EXPECT_EQ(fast.asked, plain.asked);
      EXPECT_EQ(!fast.asked.empty(), each.asks);
    }
  }
}

// On a double-byte console, where a character's second byte may be an ASCII
// letter that a keyword must not find.
TEST(RecordSearchTest, OnADoubleByteConsoleFindsAsThePlainRuleDoes) {
  const DoubleBytes doubleBytes;
  gPieces = &kDoubleBytePieces;
  findMatchesAsThePlainRule(&doubleBytes);
  findDuplicateAsThePlainRule(&doubleBytes);
  gPieces = nullptr;
}

// The bytes that tell the fast ways apart from the plain rule, one by one.
TEST(RecordSearchTest, EdgeBytesBehaveAsThePlainRuleSays) {
  Teacher teacher;
  teacher.codes = {{0xC4, 228}, {0xE4, 228}, {0xC2, 194}, {0xAD, 173}};
  const RecordTable table = RecordTable::fromFile(
      formatRecords({{"\x7F", "x"}, {"\x80", "y"}, {"K\xC4LN", "z"}, {"a\xC2\xAD", "b"}}), 2);
  const auto find = [&](std::string_view keyword) {
    return findMatches(table, keyword, teacher.pairs());
  };
  EXPECT_EQ(find("\x7F"), std::vector<std::uint32_t>{0});
  EXPECT_EQ(find("\x80"), std::vector<std::uint32_t>{1});
  EXPECT_EQ(find("k228ln"), std::vector<std::uint32_t>{2});  // digits meet a folded byte
  EXPECT_EQ(find("228"), std::vector<std::uint32_t>{2});
  EXPECT_EQ(find("ln"), std::vector<std::uint32_t>{2});
  EXPECT_EQ(find("194173"), std::vector<std::uint32_t>{3});  // the separator's bytes in a field
  EXPECT_TRUE(find("\r\n").empty());
  EXPECT_TRUE(teacher.asked.empty());
}

// A table large enough to be swept in parts side by side, with hits in most
// records, so that parts start and end beside hits: each record is found
// once, as by the plain rule, though it holds the keyword twice and the
// separator's bytes in a field after the first hit; with both line ends.
TEST(RecordSearchTest, LargeTableSweptInPartsFindsWhatThePlainRuleFinds) {
  std::vector<Record> records;
  for (std::uint32_t i = 0; i < 480000; ++i) {
    const std::string number = std::to_string(i);
    switch (i % 4) {
      case 0:
        records.push_back({"Kiwi " + number, "x\xC2\xAD", "kiwi"});
        break;
      case 1:
        records.push_back({number, "no fruit here"});
        break;
      case 2:
        records.push_back({"", "", "a KIWI"});
        break;
      default:
        records.push_back({"kiw", "i" + number});
        break;
    }
  }
  const std::string file = formatRecords(records);
  ASSERT_GT(file.size(), std::size_t{9} << 20);
  Teacher teacher;
  teacher.codes = {{0xC2, 194}, {0xAD, 173}};
  for (const bool lineFeedsOnly : {false, true}) {
    std::string content = file;
    if (lineFeedsOnly) {
      std::erase(content, '\r');
    }
    const RecordTable table = RecordTable::fromFile(content, 3);
    const std::vector<std::uint32_t> found = findMatches(table, "kiwi", teacher.pairs());
    EXPECT_EQ(found.size(), 240000u);
    EXPECT_EQ(found, findMatchesPlainly(table, "kiwi", teacher.pairs()));
    // A keyword with digits also matches the separator's bytes folded to
    // their codes, 194 and 173, in the records that hold them.
    const std::vector<std::uint32_t> digits = findMatches(table, "19", teacher.pairs());
    EXPECT_GT(digits.size(), 120000u);
    EXPECT_EQ(digits, findMatchesPlainly(table, "19", teacher.pairs()));
  }
}

// A large table edited in the middle: the first duplicate is found, an edited record first and then
// a loaded one in the last part, past records that start alike, as by the plain rule; and the new
// record's unknown letter is asked about as the rule asks, when its field is first compared.
TEST(RecordSearchTest, LargeEditedTableFindsTheFirstDuplicate) {
  std::vector<Record> records;
  for (std::uint32_t i = 0; i < 480000; ++i) {
    const std::string number = std::to_string(i);
    records.push_back(i % 3 == 0 ? Record{"Plum " + number, "ripe\xE9", "x"}
                                 : Record{"apple", "pear " + number, "ripe"});
  }
  RecordTable table = RecordTable::fromFile(formatRecords(records), 3);
  ASSERT_GT(TableLayout(table).loadedBytes().size(), std::size_t{9} << 20);
  table.replaceField(200001, 0, "  PLUM 399999\t");
  for (const std::uint32_t expected : {200001u, 399999u}) {
    table.append({"plum 399999", "ripe\xC9", "x"});
    Teacher fast;
    fast.codes = {{0xE9, 233}};
    Teacher plain = fast;
    const std::uint32_t newIndex = table.size() - 1;
    const auto found = findDuplicate(table, newIndex, fast.pairs());
    EXPECT_EQ(found, findDuplicatePlainly(table, newIndex, plain.pairs()));
    EXPECT_EQ(found, std::optional<std::uint32_t>(expected));
    EXPECT_EQ(fast.asked, "\xC9");
    EXPECT_EQ(fast.asked, plain.asked);
    // The edited record differs now; the loaded one further on is next.
    table.remove(newIndex);
    table.replaceField(200001, 1, "unripe");
  }
}

}  // namespace
}  // namespace kestrel
