// The benchmark driver: generates a book of each size, measures the real
// program against the anchors on fresh copies of it, and prints the report.
// Each size is measured on three shapes of the same records: as many fields
// as the configuration has columns, the configuration with more columns than
// fields, and the file with LF line ends alone. With --ten-million, ten
// million one-field records follow, made once and kept in the data folder.
//
//   kestrel_bench [--runs N] [--columns C] [--extra-columns E] [--seed S]
//                 [--program PATH] [--data FOLDER] [--keep] [--ten-million]
//                 [--csv-over-4gib] [--pieces-from N] [--utf8-search-only]
//                 [--line-editor-only] [SIZE...]
// At each size from N records on (a million unless told), and at ten
// million, what each of the store's speed pieces earns is measured too. At
// each size the search on a UTF-8 console is measured on a book of its own;
// --utf8-search-only measures that alone. Once, whatever the sizes, the line
// editor is measured on a terminal as a user's; --line-editor-only measures
// that alone.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/csv_runs.h"
#include "bench/line_editor.h"
#include "bench/measure.h"
#include "bench/piece_runs.h"
#include "bench/report.h"
#include "bench/utf8_search.h"
#include "testing/book_generator.h"

namespace kestrel::bench {

namespace {

namespace fs = std::filesystem;

struct Settings {
  std::uint32_t runs = 3;
  std::uint32_t columns = 6;
  std::uint32_t extraColumns = 1;
  std::uint64_t seed = 1;
  std::string program = KESTRELBOOK_PROGRAM;
  std::string data = "bench-data";
  bool keep = false;  // the generated books stay after the run
  bool tenMillion = false;
  bool csvOver4GiB = false;  // kestrelbook-csv on a book of more than 4 GiB, made once and kept
  std::uint32_t piecesFrom = 1000000;  // the least size whose speed pieces are measured
  bool utf8SearchOnly = false;         // the search on a UTF-8 console alone
  bool lineEditorOnly = false;         // the line editor's rows alone
  std::vector<std::uint32_t> sizes;
};

std::uint64_t number(const std::string& text, std::uint64_t largest) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 19 || std::stoull(text) > largest) {
    throw std::runtime_error("not a number from 0 to " + std::to_string(largest) + ": " + text);
  }
  return std::stoull(text);
}

Settings parseArguments(int argc, char** argv) {
  Settings settings;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) {
        throw std::runtime_error(arg + " needs a value");
      }
      return args[++i];
    };
    if (arg == "--runs") {
      settings.runs = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, number(value(), 99)));
    } else if (arg == "--columns") {
      settings.columns =
          static_cast<std::uint32_t>(std::max<std::uint64_t>(1, number(value(), 1000)));
    } else if (arg == "--extra-columns") {
      settings.extraColumns =
          static_cast<std::uint32_t>(std::max<std::uint64_t>(1, number(value(), 1000)));
    } else if (arg == "--ten-million") {
      settings.tenMillion = true;
    } else if (arg == "--utf8-search-only") {
      settings.utf8SearchOnly = true;
    } else if (arg == "--line-editor-only") {
      settings.lineEditorOnly = true;
    } else if (arg == "--csv-over-4gib") {
      settings.csvOver4GiB = true;
    } else if (arg == "--pieces-from") {
      settings.piecesFrom = static_cast<std::uint32_t>(number(value(), 100000000));
    } else if (arg == "--seed") {
      settings.seed = number(value(), ~std::uint64_t{0} / 10);
    } else if (arg == "--program") {
      settings.program = fs::absolute(value()).string();
    } else if (arg == "--data") {
      settings.data = value();
    } else if (arg == "--keep") {
      settings.keep = true;
    } else {
      settings.sizes.push_back(static_cast<std::uint32_t>(number(arg, 100000000)));
    }
  }
  if (settings.sizes.empty()) {
    settings.sizes = {10000, 100000, 1000000};
  }
  return settings;
}

// A shape of book: the same records, another configuration or line end.
struct Shape {
  const char* name;
  bool moreColumns;
  bool lineFeedsOnly;
};
constexpr Shape kShapes[] = {{"as many fields as columns", false, false},
                             {"a column more than fields", true, false},
                             {"lines ending in LF alone", false, true}};

// A generated book in its folder, with what a run needs to know of it.
struct Book {
  fs::path folder;
  BookFacts facts;
  std::uint64_t recordFileBytes = 0;
};

Book generate(const fs::path& folder, const BookShape& shape) {
  const GeneratedBook generated = generateBook(folder.string(), shape);
  return Book{folder,
              {shape.records, shape.columns + shape.extraColumns, generated.keywordRecords},
              generated.recordFileBytes};
}

// A book generated once and kept with its facts, for sizes that take long to make.
Book keptBook(const fs::path& folder, const BookShape& shape) {
  const fs::path facts = folder / "facts";
  std::ifstream in(facts);
  Book book{folder, {shape.records, shape.columns + shape.extraColumns, {}}, 0};
  std::uint64_t count = 0;
  if (in >> book.recordFileBytes >> count) {
    for (std::uint32_t record = 0; count-- > 0 && in >> record;) {
      book.facts.keywordRecords.push_back(record);
    }
    if (in) {
      return book;
    }
  }
  fs::remove_all(folder);
  book = generate(folder, shape);
  std::ofstream out(facts);
  out << book.recordFileBytes << " " << book.facts.keywordRecords.size();
  for (const std::uint32_t record : book.facts.keywordRecords) {
    out << " " << record;
  }
  out << "\n";
  return book;
}

// Measures every operation on one book, each run on a fresh copy of it: the
// anchor first, then the program, so both find the file in the page cache,
// and the disk idle.
SizeResult measureBook(const Settings& settings, const Book& book, const Shape& shape) {
  const fs::path home = fs::current_path();
  const fs::path copy = book.folder.parent_path() / "run";
  SizeResult result;
  result.shape = shape.name;
  result.lineFeedsOnly = shape.lineFeedsOnly;
  result.records = book.facts.records;
  result.recordFileBytes = book.recordFileBytes;
  std::vector<std::vector<double>> program(std::size(kOperations));
  std::vector<std::vector<double>> anchor(std::size(kOperations));
  std::vector<double> lineCount;
  for (std::uint32_t run = 0; run < settings.runs; ++run) {
    for (std::size_t i = 0; i < std::size(kOperations); ++i) {
      fs::remove_all(copy);
      fs::copy(book.folder, copy, fs::copy_options::recursive);
      fs::current_path(copy);
      // Nothing written before is left for the disk to write meanwhile, so
      // that each timed save waits only for its own bytes.
      ::sync();
      anchor[i].push_back(timeAnchor(kOperations[i]));
      if (kOperations[i] == Operation::kStartUp) {
        lineCount.push_back(timeLineCount());
      }
      ::sync();
      const ProgramRun measured = timeProgram(kOperations[i], settings.program, book.facts);
      fs::current_path(home);
      program[i].push_back(measured.seconds);
      result.peakBytes = std::max(result.peakBytes, measured.peakBytes);
    }
  }
  fs::remove_all(copy);
  for (std::size_t i = 0; i < std::size(kOperations); ++i) {
    result.program[i] = median(program[i]);
    result.anchor[i] = median(anchor[i]);
  }
  result.lineCount = median(lineCount);
  return result;
}

BookShape shapeOf(const Settings& settings, std::uint32_t records, std::uint32_t columns,
                  const Shape& shape) {
  return BookShape{records, columns, settings.seed, shape.moreColumns ? settings.extraColumns : 0,
                   shape.lineFeedsOnly};
}

// The speed pieces' runs at least five times each way: they are quick.
std::uint32_t pieceRuns(const Settings& settings) {
  return std::max<std::uint32_t>(settings.runs, 5);
}

// Measures every shape of book at one size, generated afresh.
void measureSize(const Settings& settings, std::uint32_t records, std::vector<SizeResult>& out,
                 std::vector<CsvResult>& csv, std::vector<PieceResult>& pieces) {
  const fs::path folder = fs::absolute(settings.data) / std::to_string(records);
  fs::remove_all(folder);
  for (std::size_t i = 0; i < std::size(kShapes); ++i) {
    const Shape& shape = kShapes[i];
    const Book book = generate(folder / ("book" + std::to_string(i + 1)),
                               shapeOf(settings, records, settings.columns, shape));
    out.push_back(measureBook(settings, book, shape));
    std::cerr << "measured " << records << " records, " << shape.name << "\n";
    if (records >= settings.piecesFrom) {
      const std::vector<PieceResult> measured =
          measurePieces(book.folder, book.facts.columns, pieceRuns(settings), out.back());
      pieces.insert(pieces.end(), measured.begin(), measured.end());
    }
    if (i == 0) {
      csv.push_back(measureCsv(book.folder, folder / "csv", settings.runs, records, false));
    }
  }
  if (!settings.keep) {
    fs::remove_all(folder);
  }
}

// Ten million records of one field, under one column and under more.
void measureTenMillion(const Settings& settings, std::vector<SizeResult>& out,
                       std::vector<PieceResult>& pieces) {
  constexpr std::uint32_t kRecords = 10000000;
  for (const Shape& shape : kShapes) {
    if (shape.lineFeedsOnly) {
      continue;
    }
    const fs::path folder = fs::absolute(settings.data) / "kept" /
                            (std::to_string(kRecords) + (shape.moreColumns ? "-more" : ""));
    const Book book = keptBook(folder / "book", shapeOf(settings, kRecords, 1, shape));
    out.push_back(measureBook(settings, book, shape));
    out.back().shape = std::string("one field, ") + shape.name;
    std::cerr << "measured " << kRecords << " records, " << shape.name << "\n";
    const std::vector<PieceResult> measured =
        measurePieces(book.folder, book.facts.columns, pieceRuns(settings), out.back());
    pieces.insert(pieces.end(), measured.begin(), measured.end());
  }
}

int runBenchmark(int argc, char** argv) {
  const Settings settings = parseArguments(argc, argv);
  std::cout << "Kestrelbook benchmark: " << settings.columns << " columns (and "
            << settings.columns + settings.extraColumns << " for the shape with more), seed "
            << settings.seed << ", median of " << settings.runs
            << (settings.runs == 1 ? " run" : " runs") << " per operation.\n";
  printMachine(std::cout);
  std::cout << std::flush;
  std::vector<SizeResult> sizes;
  std::vector<CsvResult> csv;
  std::vector<PieceResult> pieces;
  std::vector<Utf8SearchResult> utf8;
  for (const std::uint32_t records :
       settings.lineEditorOnly ? std::vector<std::uint32_t>{} : settings.sizes) {
    if (!settings.utf8SearchOnly) {
      measureSize(settings, records, sizes, csv, pieces);
    }
    const std::vector<Utf8SearchResult> rows =
        measureUtf8Search(fs::absolute(settings.data) / "utf8", records, settings.runs,
                          settings.program, settings.keep);
    utf8.insert(utf8.end(), rows.begin(), rows.end());
  }
  LineEditorResult lineEditor;
  if (!settings.utf8SearchOnly) {
    lineEditor = measureLineEditor(fs::absolute(settings.data) / "line-editor", settings.runs,
                                   settings.program, settings.keep);
    std::cerr << "measured the line editor\n";
  }
  if (settings.tenMillion) {
    measureTenMillion(settings, sizes, pieces);
  }
  if (settings.csvOver4GiB) {
    // 56 million records of six short fields: some 4.6 GB.
    constexpr std::uint32_t kRecords = 56000000;
    const fs::path folder = fs::absolute(settings.data) / "kept" / "csv-56000000";
    const Book book =
        keptBook(folder / "book", shapeOf(settings, kRecords, settings.columns, kShapes[0]));
    csv.push_back(measureCsv(book.folder, folder / "csv", settings.runs, kRecords, true));
  }
  printReport(std::cout, sizes);
  printPieces(std::cout, pieces);
  if (printUtf8Search(std::cout, utf8) > 0) {
    std::cout << "Missed: a keyword search on a UTF-8 console within grep.\n";
  }
  if (!settings.utf8SearchOnly && printLineEditor(std::cout, lineEditor) > 0) {
    std::cout << "Missed: a target of the line editor.\n";
  }
  const std::vector<std::string> csvMisses = printCsvReport(std::cout, csv);
  std::cout << (csvMisses.empty() && !csv.empty() ? "\nEvery kestrelbook-csv target met.\n" : "\n");
  for (const std::string& miss : csvMisses) {
    std::cout << "Missed: " << miss << "\n";
  }
  return 0;
}

}  // namespace

}  // namespace kestrel::bench

int main(int argc, char** argv) {
  try {
    return kestrel::bench::runBenchmark(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "kestrel_bench: " << error.what() << "\n";
    return 1;
  }
}
