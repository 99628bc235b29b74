// The keyword search on a UTF-8 console: a book in which a tenth of the
// records hold letters of several bytes, searched by the program in the
// locale C.UTF-8 for an ASCII keyword and for one with such a letter, each
// against GNU grep ignoring case in the same locale.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

namespace kestrel::bench {

/// The medians of one keyword's search, the program's and grep's.
struct Utf8SearchResult {
  const char* keyword;
  std::uint32_t records = 0;
  double program = 0;
  double anchor = 0;
};

/// Generates the UTF-8 book of the size in folder, measures both keywords'
/// searches on it runs times, and removes it unless kept.
std::vector<Utf8SearchResult> measureUtf8Search(const std::filesystem::path& folder,
                                                std::uint32_t records, std::uint32_t runs,
                                                const std::string& program, bool keep);

/// Writes the table of the rows, with their target (within grep) from a
/// million records on; answers the number of targets missed.
int printUtf8Search(std::ostream& out, const std::vector<Utf8SearchResult>& rows);

}  // namespace kestrel::bench
