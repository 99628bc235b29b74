#include "testing/book_generator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "config/configuration.h"

namespace kestrel::bench {

namespace {

// A small fast generator with a fixed definition (splitmix64), so the same
// seed gives the same files with every compiler and standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  /// A number from 0 to bound - 1.
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }

 private:
  std::uint64_t state_;
};

// Every letter but "q", which only the keyword holds.
constexpr std::string_view kLetters = "abcdefghijklmnoprstuvwxyz";
constexpr std::uint32_t kSpecialOneIn = 50;
constexpr std::uint32_t kKeywordBlock = 1000;
constexpr std::size_t kWriteChunk = 1 << 20;

// The Latin-1 letters a field may hold: the capitals C0 to DE pair with the
// letter 32 above, the small letters DF to FE with themselves (not D7 and F7,
// the multiplication and division signs).
bool isLatinLetter(unsigned byte) {
  return byte >= 0xC0 && byte <= 0xFE && byte != 0xD7 && byte != 0xF7;
}

unsigned lowerCaseOf(unsigned byte) {
  return byte <= 0xDE ? byte + 0x20 : byte;
}

unsigned char randomLatinLetter(Random& random) {
  for (;;) {
    const unsigned byte = 0xC0 + random.below(0xFF - 0xC0);
    if (isLatinLetter(byte)) {
      return static_cast<unsigned char>(byte);
    }
  }
}

void appendWord(Random& random, std::string& out) {
  const std::uint32_t length = 2 + random.below(7);
  const bool capital = random.below(4) == 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    char letter = kLetters[random.below(kLetters.size())];
    if (i == 0 && capital) {
      letter = static_cast<char>(letter - 'a' + 'A');
    }
    out.push_back(letter);
  }
}

// The keyword with each letter's case chosen at random.
void appendKeyword(Random& random, std::string& out) {
  for (const char c : std::string_view(kKeyword)) {
    const char lower = static_cast<char>(c | 0x20);
    out.push_back(random.below(2) == 0 ? lower : static_cast<char>(lower - 'a' + 'A'));
  }
}

// The UTF-8 letters of a UTF-8 book, upper and lower case: Ä ä Ö ö Ü ü É é Ω ω Д д.
constexpr std::string_view kUtf8Letters[] = {"\xC3\x84", "\xC3\xA4", "\xC3\x96", "\xC3\xB6",
                                             "\xC3\x9C", "\xC3\xBC", "\xC3\x89", "\xC3\xA9",
                                             "\xCE\xA9", "\xCF\x89", "\xD0\x94", "\xD0\xB4"};

// Appends one field and its line end; true when it holds a byte above 128.
bool appendField(Random& random, std::string& out, bool latin1 = true) {
  const std::size_t start = out.size();
  const std::uint32_t words = 1 + random.below(3);
  for (std::uint32_t w = 0; w < words; ++w) {
    if (w > 0) {
      out.push_back(' ');
    }
    appendWord(random, out);
  }
  const bool special = latin1 && random.below(kSpecialOneIn) == 0;
  if (special) {
    out[start + random.below(static_cast<std::uint32_t>(out.size() - start))] =
        static_cast<char>(randomLatinLetter(random));
  }
  out.append("\r\n");
  return special;
}

// Makes every line of the chunk end in LF alone where the shape asks for it;
// generated fields hold no CR of their own.
void dropReturns(const BookShape& shape, std::string& chunk) {
  if (shape.lineFeedsOnly) {
    chunk.erase(std::remove(chunk.begin(), chunk.end(), '\r'), chunk.end());
  }
}

std::string configurationFor(const BookShape& shape) {
  Configuration config = defaultConfiguration();
  config.columnNames.clear();
  for (std::uint32_t i = 1; i <= shape.columns + shape.extraColumns; ++i) {
    config.columnNames.push_back("datum " + std::to_string(i));
  }
  for (unsigned byte = 0xC0; byte <= 0xFE; ++byte) {
    if (isLatinLetter(byte)) {
      config.specialCharacters[static_cast<unsigned char>(byte)] = lowerCaseOf(byte);
    }
  }
  return formatConfiguration(config);
}

void writeFile(std::ofstream& file, const std::string& bytes, const std::string& path) {
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::ofstream openForWriting(const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    throw std::runtime_error("cannot create " + path);
  }
  return file;
}

}  // namespace

GeneratedBook generateBook(const std::string& folder, const BookShape& shape) {
  if (shape.columns == 0) {
    throw std::runtime_error("a generated book needs at least one column");
  }
  std::filesystem::create_directories(std::filesystem::path(folder) / "dBase");
  const std::string configPath = folder + "/Kestrelbook.cfg";
  std::ofstream config = openForWriting(configPath);
  writeFile(config, configurationFor(shape), configPath);

  const std::string recordPath = folder + "/dBase/Kestrelbook.txt";
  std::ofstream records = openForWriting(recordPath);
  Random random(shape.seed);
  GeneratedBook book;
  std::string chunk;
  std::uint32_t keywordAt = 0;
  for (std::uint32_t i = 0; i < shape.records; ++i) {
    if (i % kKeywordBlock == 0) {
      keywordAt = i + random.below(kKeywordBlock);
    }
    const std::uint32_t keywordField = i == keywordAt ? random.below(shape.columns) : shape.columns;
    // In a UTF-8 book, one record in ten holds a letter of several bytes.
    const std::uint32_t letterField =
        shape.utf8 && random.below(10) == 0 ? random.below(shape.columns) : shape.columns;
    for (std::uint32_t column = 0; column < shape.columns; ++column) {
      if (column == keywordField) {
        appendKeyword(random, chunk);
        if (shape.utf8) {
          chunk.append(random.below(2) == 0 ? kKeywordLetter : "\xC3\xB6");
        }
        chunk.push_back(' ');
        book.keywordRecords.push_back(i + 1);
      }
      if (column == letterField) {
        chunk.append(kUtf8Letters[random.below(std::size(kUtf8Letters))]);
        ++book.specialFields;
      }
      book.specialFields += appendField(random, chunk, !shape.utf8) ? 1 : 0;
    }
    chunk.append("\xC2\xAD\r\n");
    if (chunk.size() >= kWriteChunk) {
      dropReturns(shape, chunk);
      book.recordFileBytes += chunk.size();
      writeFile(records, chunk, recordPath);
      chunk.clear();
    }
  }
  dropReturns(shape, chunk);
  book.recordFileBytes += chunk.size();
  writeFile(records, chunk, recordPath);
  records.close();
  if (!records) {
    throw std::runtime_error("cannot write " + recordPath);
  }
  return book;
}

}  // namespace kestrel::bench
