// Generated record books for measuring the program: a record file and a
// configuration file that matches it, deterministic from a seed, written in
// the program's own formats so that the program loads them without a question.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::bench {

/// What to generate.
struct BookShape {
  std::uint32_t records = 10000;
  std::uint32_t columns = 6;
  std::uint64_t seed = 1;
  /// Columns of the configuration beyond the fields each record holds.
  std::uint32_t extraColumns = 0;
  /// Every line ends in LF alone, as a script would write the file.
  bool lineFeedsOnly = false;
  /// A tenth of the records hold a UTF-8 letter (Latin, Greek or Cyrillic, in
  /// either case) instead of Latin-1 bytes, and each planted keyword is
  /// followed by kKeywordLetter in a case of its own, as typed on a UTF-8 console.
  bool utf8 = false;
};

/// The letter after each planted keyword in a UTF-8 book, in upper case ("Ö").
inline constexpr char kKeywordLetter[] = "\xC3\x96";

/// The planted keyword, as it is typed at the search prompt. The generated
/// words never hold its letter "q", so it occurs only where it was planted,
/// each time in a letter case of its own.
inline constexpr char kKeyword[] = "QuetZal";

/// What was generated, for checking the program's answers.
struct GeneratedBook {
  /// The numbers (counted from 1, ascending) of the records holding the keyword:
  /// one in each full or partial block of a thousand records that reaches it.
  std::vector<std::uint32_t> keywordRecords;
  /// How many fields hold a byte above 128.
  std::uint64_t specialFields = 0;
  /// The size of the record file in bytes.
  std::uint64_t recordFileBytes = 0;
};

/// Writes `folder`/Kestrelbook.cfg and `folder`/dBase/Kestrelbook.txt, creating
/// the folders; throws std::runtime_error when a file cannot be written.
///
/// Records hold `columns` fields of one to three short lower-case words, some
/// capitalised. About one field in fifty holds a Latin-1 letter (a byte above
/// 128); the configuration has the default labels, the columns "datum 1" to
/// "datum C" (C the columns and the extra ones), margin 16, and every such
/// letter's lower-case pair learned. The same seed gives the same records
/// whatever the extra columns and the line ends.
GeneratedBook generateBook(const std::string& folder, const BookShape& shape);

}  // namespace kestrel::bench
