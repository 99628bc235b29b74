// The streaming CSV reader against a plain reader of whole files that
// follows RFC 4180 byte by byte: the same rows, the same lines and the same
// refusals, whatever pieces the file comes in.
#include "tools/csv_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "tools/csv.h"

namespace kestrel::csv {
namespace {

// What a reader made of a file: its rows, each field with the line it begins
// on, or the line, field number and message it refused the file with.
struct Reading {
  std::vector<Row> rows;
  std::string refusal;
  bool operator==(const Reading& other) const {
    if (refusal != other.refusal || rows.size() != other.rows.size()) {
      return false;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].fields != other.rows[i].fields || rows[i].lines != other.rows[i].lines) {
        return false;
      }
    }
    return true;
  }
};

void PrintTo(const Reading& reading, std::ostream* out) {
  for (const Row& row : reading.rows) {
    *out << testing::PrintToString(row.fields) << " " << testing::PrintToString(row.lines) << "\n";
  }
  *out << reading.refusal;
}

// The plain rule, a byte at a time over the whole file.
Reading plainReading(std::string_view text, char delimiter) {
  Reading reading;
  std::uint32_t line = 1;
  std::size_t at = 0;
  const auto lineEndAt = [&](std::size_t i) {
    return text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
  };
  while (at < text.size()) {
    Row row;
    for (;;) {
      const std::uint32_t start = line;
      const auto refuse = [&](std::uint32_t refusedLine, const char* message) {
        reading.refusal = std::to_string(refusedLine) + ":" +
                          std::to_string(row.fields.size() + 1) + ": " + message;
        return reading;
      };
      std::string field;
      if (at < text.size() && text[at] == '"') {
        for (++at;; ++at) {
          if (at == text.size()) {
            return refuse(start, "a quoted field is not closed");
          }
          if (text[at] == '"' && at + 1 < text.size() && text[at + 1] == '"') {
            field.push_back('"');
            ++at;
          } else if (text[at] == '"') {
            ++at;
            break;
          } else {
            line += lineEndAt(at) ? 1 : 0;
            field.push_back(text[at]);
          }
        }
        if (at < text.size() && text[at] != delimiter && text[at] != '\r' && text[at] != '\n') {
          return refuse(start, "text after the closing quote of a field");
        }
      } else {
        for (; at < text.size() && text[at] != delimiter && text[at] != '\r' && text[at] != '\n';
             ++at) {
          if (text[at] == '"') {
            return refuse(line, "a quote inside a field that does not begin with one");
          }
          field.push_back(text[at]);
        }
      }
      row.fields.push_back(field);
      row.lines.push_back(start);
      if (at == text.size()) {
        break;
      }
      const char end = text[at++];
      if (end == delimiter) {
        continue;
      }
      if (end == '\r' && at < text.size() && text[at] == '\n') {
        ++at;
      }
      ++line;
      break;
    }
    reading.rows.push_back(row);
  }
  return reading;
}

// The streaming reader, the file handed to it in pieces of the size.
Reading streamedReading(std::string_view text, char delimiter, std::size_t piece) {
  Reading reading;
  const RowReader::OnRow keep = [&](const RowView& view) {
    Row& row = reading.rows.emplace_back();
    for (std::size_t i = 0; i < view.size(); ++i) {
      row.fields.emplace_back(view.field(i));
      row.lines.push_back(view.line(i));
    }
  };
  RowReader reader(delimiter);
  try {
    for (std::size_t at = 0; at < text.size(); at += piece) {
      reader.read(text.substr(at, piece), keep);
    }
    reader.finish(keep);
  } catch (const CsvError& error) {
    reading.refusal =
        std::to_string(error.line()) + ":" + std::to_string(error.field()) + ": " + error.what();
  }
  return reading;
}

constexpr std::size_t kPieceSizes[] = {1, 2, 3, 7, 15, 16, 17, 63, 64, 65, 1000000};

TEST(CsvReader, ReadsAsThePlainRuleInPiecesOfEverySize) {
  const std::string cases[] = {
      "",
      "a,b\r\nc,d\r\n",
      "a,b\nc,d",
      "a,b\rc,d\r",
      "\r\n\r\n\r",
      "x,",
      "\"\"\r\n\"\"\"\"\r\n\"a\"\"b\",\"c\r\nd\"\r",
      "\"two\rlines\r\nand\nmore\",z\r\nlast",
      std::string(100, 'p') + "," + std::string(70, 'q') + "\r\n" + std::string(64, 'r'),
      "a,b\"c\r\n",
      "\"a\"b\r\n",
      "x\r\n\"open\r\nstill",
      "\xC2\xAD,\xFF\xFE\r\n;\t\r\n",
  };
  for (const std::string& text : cases) {
    const Reading plain = plainReading(text, ',');
    for (const std::size_t piece : kPieceSizes) {
      EXPECT_EQ(streamedReading(text, ',', piece), plain)
          << testing::PrintToString(text) << " in pieces of " << piece;
    }
  }
}

// Files of random bytes that matter to CSV, around runs of plain text long
// enough to fill the blocks the reader scans at once.
TEST(CsvReader, ReadsRandomFilesAsThePlainRule) {
  std::mt19937 random(23);
  const std::string alphabet = "a,;\"\r\n";
  for (int file = 0; file < 3000; ++file) {
    const char delimiter = file % 2 == 0 ? ',' : ';';
    std::string text;
    const std::size_t length = random() % 200;
    while (text.size() < length) {
      if (random() % 8 == 0) {
        text.append(random() % 70, 'w');
      } else {
        text.push_back(alphabet[random() % alphabet.size()]);
      }
    }
    const Reading plain = plainReading(text, delimiter);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{5}, std::size_t{64}, text.size() + 1}) {
      ASSERT_EQ(streamedReading(text, delimiter, piece), plain)
          << testing::PrintToString(text) << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace kestrel::csv
