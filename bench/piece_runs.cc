#include "bench/piece_runs.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "base/side_by_side.h"
#include "platform/file_system_wrapper.h"
#include "store/line_scan.h"
#include "store/record_search.h"
#include "store/search_parts.h"
#include "store/table_layout.h"
#include "testing/book_generator.h"

namespace kestrel::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long step takes.
double timed(const std::function<void()>& step) {
  const Clock::time_point start = Clock::now();
  step();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

LineKernel kernelNamed(const std::string& name) {
  for (const NamedLineKernel& kernel : lineKernels()) {
    if (name == kernel.name) {
      return kernel.kernel;
    }
  }
  return nullptr;
}

// The book's record file, loaded as the program loads it, scanned as the settings say.
RecordTable loaded(const fs::path& recordFile, std::uint32_t columns,
                   const LoadSettings& settings) {
  std::unique_ptr<ReadableFile> file;
  RecordTable table;
  Status status = systemFileSystem().openForReading(recordFile.string(), file);
  if (status.ok()) {
    status = TableLayout::load(*file, columns, settings, table);
  }
  if (!status.ok()) {
    throw std::runtime_error("cannot load " + recordFile.string());
  }
  return table;
}

// The system's file system with a plain rename, which lets go of the file
// it replaces itself, as the step without the program's letting go aside.
class PlainRename : public FileSystemWrapper {
 public:
  PlainRename() : FileSystemWrapper(systemFileSystem()) {}
  Status rename(const std::string& from, const std::string& to) override {
    std::error_code error;
    fs::rename(from, to, error);
    return error ? Status::failed(error.message()) : Status();
  }
};

// Saves the table as the program saves it, to a file beside the book.
void save(const RecordTable& table, const fs::path& to, FileSystem& files) {
  const Status status = replaceFile(files, to.string(), [&](WritableFile& file) {
    Status appended;
    table.writeContent([&](const std::vector<std::string_view>& pieces) {
      appended = file.appendPieces(pieces);
      return appended.ok();
    });
    return appended;
  });
  if (!status.ok()) {
    throw std::runtime_error("cannot save " + to.string());
  }
}

}  // namespace

std::vector<PieceResult> measurePieces(const fs::path& folder, std::uint32_t columns,
                                       std::uint32_t runs, const SizeResult& measured) {
  const fs::path recordFile = folder / "dBase" / "Kestrelbook.txt";
  const fs::path savedFile = folder / "saved.txt";
  std::map<unsigned char, std::uint32_t> codes;
  for (int byte = 129; byte < 256; ++byte) {
    codes[static_cast<unsigned char>(byte)] = static_cast<std::uint32_t>(byte);
  }
  const CasePairs pairs{codes, [](unsigned char) {}};
  const auto rowOf = [&](Operation row) { return measured.program[static_cast<std::size_t>(row)]; };
  const std::string book = withThousands(measured.records) + " records, " + measured.shape;

  // Each piece: its name, its row, and its step with it (true) or without.
  struct Piece {
    std::string name;
    Operation row;
    std::function<double(bool)> step;
  };
  std::vector<Piece> pieces;
  const auto loadStep = [&](LoadSettings with, LoadSettings without) {
    return [=, &recordFile](bool on) {
      RecordTable table;  // freed after the timing, as the program keeps it
      return timed([&] { table = loaded(recordFile, columns, on ? with : without); });
    };
  };
  pieces.push_back(
      {"load in parts", Operation::kStartUp, loadStep(LoadSettings{}, LoadSettings{nullptr, 1})});
  if (const LineKernel avx2 = kernelNamed("avx2"), bitByBit = kernelNamed("avx2 without pext");
      avx2 != nullptr && bitByBit != nullptr) {
    pieces.push_back({"PEXT block (AVX2 kernel)", Operation::kStartUp,
                      loadStep(LoadSettings{avx2}, LoadSettings{bitByBit})});
  }

  RecordTable table = loaded(recordFile, columns, LoadSettings{});
  pieces.push_back(
      {"search in parts", Operation::kSearch, [&](bool on) {
         return timed([&] { findMatchesInParts(table, "quetzal", pairs, on ? kMostParts : 1); });
       }});
  RecordTable edited = loaded(recordFile, columns, LoadSettings{});
  edited.replaceField(edited.size() / 2, edited.fieldCount(edited.size() / 2) - 1, "edited");
  // Each save replaces the one before, of the same size, as the program's
  // save replaces the record file.
  PlainRename plainRename;
  pieces.push_back({"replaced file let go aside", Operation::kSaveEdit, [&](bool on) {
                      return timed([&] {
                        save(edited, savedFile,
                             on ? systemFileSystem() : static_cast<FileSystem&>(plainRename));
                      });
                    }});

  std::vector<PieceResult> results;
  for (const Piece& piece : pieces) {
    std::vector<double> with;
    std::vector<double> without;
    // In turn, so that a slow spell of the machine falls on both.
    for (std::uint32_t run = 0; run < runs; ++run) {
      with.push_back(piece.step(true));
      without.push_back(piece.step(false));
    }
    results.push_back(
        PieceResult{piece.name, piece.row, book, median(with), median(without), rowOf(piece.row)});
  }
  fs::remove(savedFile);
  return results;
}

void printPieces(std::ostream& out, const std::vector<PieceResult>& pieces) {
  if (pieces.empty()) {
    return;
  }
  out << "\n### What each speed piece earns\n\n"
      << "Each piece's step in the process, with the piece and without it, in turn; what it\n"
      << "saves is set against the program's whole row on the same book in this run.\n"
      << "A piece stays where it saves at least 10 % of a row.\n\n"
      << "| book | piece | row | step with | step without | saves | of the row |\n"
      << "|---|---|---|---:|---:|---:|---:|\n";
  for (const PieceResult& piece : pieces) {
    const double saves = piece.without - piece.with;
    out << "| " << piece.book << " | " << piece.piece << " | " << operationName(piece.row) << " ("
        << duration(piece.rowSeconds) << ") | " << duration(piece.with) << " | "
        << duration(piece.without) << " | " << (saves < 0 ? "-" : "") << duration(std::abs(saves))
        << " | " << static_cast<int>(std::lround(100 * saves / piece.rowSeconds)) << " % |\n";
  }
}

}  // namespace kestrel::bench
