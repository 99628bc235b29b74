// Microbenchmarks of the record table's hot paths, beside the end-to-end
// driver: loading, the keyword search, the duplicate check and the pieces of
// a save, on a generated book held in memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/record_search.h"
#include "store/record_table.h"
#include "testing/book_generator.h"
#include "testing/saved_text.h"

namespace kestrel::bench {
namespace {

// The book's shape: 100,000 records of six fields each; load() passes the same kColumns to
// fromFile, so the table reads the file with the column count it was generated with.
constexpr std::uint32_t kRecords = 100000;
constexpr std::uint32_t kColumns = 6;

// File content that only borrows the bytes, so that a load copies nothing.
class BorrowedContent : public FileContent {
 public:
  // Only the view is kept, so the string it points into must outlive every table loaded from it;
  // Book's file does, as it lives in a function-local static for the whole run.
  explicit BorrowedContent(std::string_view bytes) : bytes_(bytes) {}
  std::string_view bytes() const override { return bytes_; }

 private:
  std::string_view bytes_;
};

// The generated record file and its learned pairs, made once.
struct Book {
  // Generates the book into a temporary folder, reads its record file whole into memory and
  // removes the folder again, so every benchmark works from the same bytes without touching the
  // disk.
  Book() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "kestrel-core-bench";
    generateBook(folder.string(), BookShape{kRecords, kColumns, 1});
    std::ifstream in(folder / "dBase" / "Kestrelbook.txt", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    file = bytes.str();
    std::filesystem::remove_all(folder);
    // Each byte from 129 to 255 is mapped to its own value; these are the codes that pairs() hands
    // to every search and duplicate check.
    for (int byte = 129; byte < 256; ++byte) {
      codes[static_cast<unsigned char>(byte)] = static_cast<std::uint32_t>(byte);
    }
  }
  RecordTable load() const {
    return RecordTable::fromFile(std::make_unique<BorrowedContent>(file), kColumns);
  }
  CasePairs pairs() const {
    // The callback given here does nothing with the byte it receives.
    return CasePairs{codes, [](unsigned char) {}};
  }

  std::string file;
  std::map<unsigned char, std::uint32_t> codes;
};

// Built on first use and shared by every benchmark, so the book is generated once per process.
const Book& book() {
  static const Book made;
  return made;
}

void LoadTable(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(book().load());
  }
  // Throughput is counted as the record file's size per iteration, so the report shows bytes per
  // second gone through.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * book().file.size()));
}
BENCHMARK(LoadTable)->Unit(benchmark::kMillisecond);

void SearchKeyword(benchmark::State& state) {
  const RecordTable table = book().load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(findMatches(table, "quetzal", book().pairs()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * book().file.size()));
}
BENCHMARK(SearchKeyword)->Unit(benchmark::kMillisecond);

void SearchKeywordPlainly(benchmark::State& state) {
  const RecordTable table = book().load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(findMatchesPlainly(table, "quetzal", book().pairs()));
  }
}
BENCHMARK(SearchKeywordPlainly)->Unit(benchmark::kMillisecond);

void CheckDuplicate(benchmark::State& state) {
  RecordTable table = book().load();
  // The appended record is the table's last, index size() - 1; the loop never changes the table,
  // so every iteration checks that same record against the same rows.
  table.append({"quill 1", "quill 2", "quill 3", "quill 4", "quill 5", "quill 6"});
  for (auto _ : state) {
    benchmark::DoNotOptimize(findDuplicate(table, table.size() - 1, book().pairs()));
  }
}
BENCHMARK(CheckDuplicate)->Unit(benchmark::kMillisecond);

void PiecesOfASaveAfterAnEdit(benchmark::State& state) {
  RecordTable table = book().load();
  // The field at index 5, the last of kColumns, of the middle record is replaced before timing, so
  // savedPieces works on a table with one edit.
  table.replaceField(kRecords / 2, 5, "edited");
  for (auto _ : state) {
    benchmark::DoNotOptimize(savedPieces(table));
  }
}
BENCHMARK(PiecesOfASaveAfterAnEdit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel::bench

BENCHMARK_MAIN();
