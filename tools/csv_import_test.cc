// An import's spans read side by side against one RecordMaker reading the
// whole file: the same records, or the same refusal at the same line and
// field, wherever the file is cut, whether its size is known or it comes
// from a pipe.
#include "tools/csv_import.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "base/fatal_error.h"

namespace kestrel::csv {
namespace {

// A CSV file in memory, whose reads fail from failFrom on; or, as a pipe,
// of no known size, whose reads must come in order.
class TextFile : public ReadableFile {
 public:
  explicit TextFile(std::string text,
                    std::uint64_t failFrom = std::numeric_limits<std::uint64_t>::max(),
                    bool pipe = false)
      : text_(std::move(text)), failFrom_(failFrom), pipe_(pipe) {
    identity_.size = pipe ? 0 : text_.size();
  }
  const FileIdentity& identity() const override { return identity_; }
  Status readAt(std::uint64_t offset, char* into, std::size_t length, std::size_t& got) override {
    if (offset + length > failFrom_ || (pipe_ && offset != position_)) {
      return Status::ioError("Input/output error");
    }
    got = offset < text_.size() ? text_.copy(into, length, offset) : 0;
    position_ = offset + got;
    return Status();
  }
  bool unchanged() override { return true; }

 private:
  std::string text_;
  std::uint64_t failFrom_;
  bool pipe_;
  std::uint64_t position_ = 0;  // where the last read ended
  FileIdentity identity_;
};

// The records made of a file, or the refusal that ended it.
struct Outcome {
  std::string lines;
  std::uint64_t records = 0;
  std::string refusal;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << outcome.records << " records " << testing::PrintToString(outcome.lines) << " "
       << outcome.refusal;
}

std::string refusal(const CsvError& error) {
  return std::to_string(error.line()) + ":" + std::to_string(error.field()) + ": " + error.what();
}

const std::vector<std::string> kColumns = {"Name", "Town"};

Outcome wholeReading(const std::string& text, const Dialect& dialect) {
  Outcome outcome;
  RecordMaker maker(kColumns, dialect);
  try {
    maker.read(text);
    maker.finish();
    outcome.lines = maker.made();
    outcome.records = maker.records();
  } catch (const CsvError& error) {
    outcome.refusal = refusal(error);
  }
  return outcome;
}

Outcome spanReading(const std::string& text, const Dialect& dialect, std::size_t spanBytes,
                    bool pipe = false) {
  Outcome outcome;
  TextFile file(text, std::numeric_limits<std::uint64_t>::max(), pipe);
  CsvImport rows(file, kColumns, dialect, spanBytes);
  try {
    for (std::string_view lines; rows.next(lines);) {
      outcome.lines.append(lines);
    }
    outcome.records = rows.records();
  } catch (const CsvError& error) {
    outcome.lines.clear();
    outcome.refusal = refusal(error);
  }
  return outcome;
}

constexpr std::size_t kSpanSizes[] = {1, 2, 3, 4, 7, 64, CsvImport::kSpanBytes};

TEST(CsvImportParts, MakeWhatOneReadingOfTheWholeFileMakes) {
  const std::string cases[] = {
      "",
      "Name,Town\r\nAda,Paris\r\nBob,Rome\r\n",
      "Name,Town\r\nName,Town\r\n",
      "\xEF\xBB\xBFName,Town\nAda,Paris\nBob",
      "a,b\rc,d\re,f\r",
      "a,b\r\n\r\n\nc\r\r\n",
      // Line ends inside quotes, in every form, where any span may end.
      "\"one\r\ntwo\",\"x\ry\"\r\n\"\"\"\",\"p\nq\"\r\nlast,row",
      "x\r\n\"a\r\n\"\"b\"\"\r\n\",c\r\nd,e\r\n",
      // Refusals after the first spans, each at its line.
      "a,b\r\nc,d\r\n\"e\r\nf\",g\r\nh,i\"j\r\n",
      "a,b\r\n\"c\"d,e\r\n",
      "a\r\nb\r\n\"open\r\nstill\r\n",
      "a,b\nc,\xC2\xAD\n",
      "\xFF\xFE"
      "a,b\r\n",
  };
  Dialect dialect;
  dialect.lineBreaksAsSpaces = true;
  for (const Dialect& reading : {Dialect{}, dialect}) {
    for (const std::string& text : cases) {
      const Outcome whole = wholeReading(text, reading);
      for (const std::size_t spanBytes : kSpanSizes) {
        for (const bool pipe : {false, true}) {
          EXPECT_EQ(spanReading(text, reading, spanBytes, pipe), whole)
              << testing::PrintToString(text) << " in spans of " << spanBytes
              << (pipe ? " from a pipe" : "");
        }
      }
    }
  }
}

// Each fault that refuses an import names the line on which its field
// begins and the field's number in its row, in the first row or a later one
// that a span of 64 bytes begins, whatever spans the file is cut in.
TEST(CsvImportParts, RefuseEachFaultAtItsFieldsLineAndNumber) {
  const struct FaultyField {
    std::string field;  // then ",z", and a last row
    std::string message;
  } faults[] = {
      {"\"open\r\nstill", "a quoted field is not closed"},
      {"g\"h", "a quote inside a field that does not begin with one"},
      {"\"h\"i", "text after the closing quote of a field"},
      {"\"g\rh\"",
       "a field holds a line end, which the record file cannot store (--line-breaks space makes "
       "each line break a space)"},
      {"\xC2\xAD",
       "a field equals the record separator C2 AD, which the record file cannot store as a field"},
  };
  const std::string rowsBefore = std::string(70, 'w') + ",x\r\nc,d\r\n";
  const struct Place {
    std::string before;  // the rows and fields before the faulty field
    std::string lineAndField;
  } places[] = {
      {"", "1:1"},
      {"a,b,", "1:3"},
      {rowsBefore, "3:1"},
      {rowsBefore + "e,f,", "3:3"},
  };
  for (const FaultyField& fault : faults) {
    for (const Place& place : places) {
      const std::string text = place.before + fault.field + ",z\r\nlast,row\r\n";
      const std::string expected = place.lineAndField + ": " + fault.message;
      EXPECT_EQ(wholeReading(text, Dialect{}).refusal, expected) << testing::PrintToString(text);
      for (const std::size_t spanBytes : kSpanSizes) {
        for (const bool pipe : {false, true}) {
          EXPECT_EQ(spanReading(text, Dialect{}, spanBytes, pipe).refusal, expected)
              << testing::PrintToString(text) << " in spans of " << spanBytes
              << (pipe ? " from a pipe" : "");
        }
      }
    }
  }
}

// Rows of fields, plain and quoted, with every line end; some files then
// have a byte put anywhere, which makes most of them malformed.
std::string randomCsv(std::mt19937& random) {
  const std::string lineEnds[] = {"\r\n", "\n", "\r"};
  const std::string quotedBytes = "ab,\"\r\n";
  std::string text = random() % 4 == 0 ? "Name,Town\r\n" : "";
  for (std::size_t rows = random() % 12; rows > 0; --rows) {
    for (std::size_t fields = 1 + random() % 4; fields > 0; --fields) {
      if (random() % 3 == 0) {
        text.push_back('"');
        for (std::size_t bytes = random() % 6; bytes > 0; --bytes) {
          const char c = quotedBytes[random() % quotedBytes.size()];
          text.append(c == '"' ? 2 : 1, c);
        }
        text.push_back('"');
      } else {
        text.append(random() % 20, 'w');
      }
      text.append(fields > 1 ? "," : lineEnds[random() % 3]);
    }
  }
  if (random() % 3 == 0) {
    const std::string wrong = "\",\r\n";
    text.insert(random() % (text.size() + 1), 1, wrong[random() % wrong.size()]);
  }
  return text;
}

TEST(CsvImportParts, MakeWhatOneReadingMakesOfRandomFiles) {
  std::mt19937 random(41);
  for (int file = 0; file < 2000; ++file) {
    const std::string text = randomCsv(random);
    const Outcome whole = wholeReading(text, Dialect{});
    for (const std::size_t spanBytes : {1, 3, 16, 64}) {
      ASSERT_EQ(spanReading(text, Dialect{}, spanBytes), whole)
          << testing::PrintToString(text) << " in spans of " << spanBytes;
      ASSERT_EQ(spanReading(text, Dialect{}, spanBytes, true), whole)
          << testing::PrintToString(text) << " in spans of " << spanBytes << " from a pipe";
    }
  }
}

TEST(CsvImportParts, EndAtAReadThatFailsWithoutWaitingForTheSpansAfterIt) {
  std::string text;
  for (int row = 0; row < 2000; ++row) {
    text += "name " + std::to_string(row) + ",town\r\n";
  }
  for (const std::uint64_t failFrom : {std::uint64_t{0}, std::uint64_t{5000}, text.size()}) {
    TextFile file(text, failFrom);
    CsvImport rows(file, kColumns, Dialect{}, 64);
    std::string_view lines;
    try {
      while (rows.next(lines)) {
      }
      ADD_FAILURE() << "no failure from " << failFrom;
    } catch (const ReadError& error) {
      EXPECT_STREQ(error.what(), "Input/output error");
    }
  }
}

// A row longer than the longest an import takes, a field that long or a
// quote never closed, ends the import at the line where the row begins,
// from a file or from a pipe that would never end, instead of taking all
// the memory there is.
TEST(CsvImportParts, RefuseARowLongerThanTheLongestAtItsLine) {
  const std::string start = "a,b\r\nc,d\r\n";
  for (const std::string& row : {"e,\"" + std::string(5000, 'x') + "\"\r\nf,g\r\n",
                                 "e,\"never closed\r\n" + start + std::string(5000, 'y')}) {
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(row.substr(0, 8) + (pipe ? " from a pipe" : ""));
      TextFile file(start + row + std::string(pipe ? 8000 : 0, 'y'), ~std::uint64_t{0}, pipe);
      CsvImport rows(file, kColumns, Dialect{}, 64, true, 1000);
      std::string_view lines;
      try {
        while (rows.next(lines)) {
        }
        ADD_FAILURE() << "the long row was taken";
      } catch (const CsvError& error) {
        EXPECT_EQ(refusal(error), "3:0: a row longer than 1000 bytes, the longest an import takes");
      }
    }
  }
}

}  // namespace
}  // namespace kestrel::csv
