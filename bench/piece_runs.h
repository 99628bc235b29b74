// What each of the store's speed pieces earns: the step of an operation that
// a piece serves, timed in this process with the piece and without it, on
// the same book and in the same run as the program's own rows, so that what
// the piece saves can be set against the whole row a user waits for.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/report.h"

namespace kestrel::bench {

/// One piece on one book: the step's median time with it and without it.
struct PieceResult {
  std::string piece;
  Operation row;
  std::string book;  // "1,000,000 records", as the report names the size
  double with = 0;
  double without = 0;
  /// The program's median for the whole row on this book, from the same run.
  double rowSeconds = 0;
};

/// Times each piece's step on the book in folder (a dBase folder with its
/// record file and configuration), runs times each way, in turn; measured
/// is the book's row of the program's own measurements.
std::vector<PieceResult> measurePieces(const std::filesystem::path& folder, std::uint32_t columns,
                                       std::uint32_t runs, const SizeResult& measured);

/// Writes the table of the pieces: each step with and without its piece,
/// what the piece saves, and that as a share of its whole row.
void printPieces(std::ostream& out, const std::vector<PieceResult>& pieces);

}  // namespace kestrel::bench
