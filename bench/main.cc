// The benchmark driver: generates a book of each size, measures the real
// program against the anchors on fresh copies of it, and prints the report.
//
//   kestrel_bench [--runs N] [--columns C] [--seed S] [--program PATH]
//                 [--data FOLDER] [--keep] [SIZE...]
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/report.h"
#include "testing/book_generator.h"

namespace kestrel::bench {

namespace {

namespace fs = std::filesystem;

struct Settings {
  std::uint32_t runs = 3;
  std::uint32_t columns = 6;
  std::uint64_t seed = 1;
  std::string program = KESTRELBOOK_PROGRAM;
  std::string data = "bench-data";
  bool keep = false;  // the generated books stay after the run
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

// Measures every operation at one size, each run on a fresh copy of the book:
// the anchor first, then the program, so both find the file in the page cache,
// and the disk idle.
SizeResult measureSize(const Settings& settings, std::uint32_t records) {
  const fs::path home = fs::current_path();
  const fs::path folder = fs::absolute(settings.data) / std::to_string(records);
  const fs::path book = folder / "book";
  const fs::path copy = folder / "run";
  fs::remove_all(folder);
  const GeneratedBook generated =
      generateBook(book.string(), {records, settings.columns, settings.seed});
  const BookFacts facts{records, settings.columns, generated.keywordRecords};

  SizeResult result;
  result.records = records;
  result.recordFileBytes = generated.recordFileBytes;
  std::vector<std::vector<double>> program(std::size(kOperations));
  std::vector<std::vector<double>> anchor(std::size(kOperations));
  for (std::uint32_t run = 0; run < settings.runs; ++run) {
    for (std::size_t i = 0; i < std::size(kOperations); ++i) {
      fs::remove_all(copy);
      fs::copy(book, copy, fs::copy_options::recursive);
      fs::current_path(copy);
      // Nothing written before is left for the disk to write meanwhile, so
      // that each timed save waits only for its own bytes.
      ::sync();
      anchor[i].push_back(timeAnchor(kOperations[i]));
      ::sync();
      const ProgramRun measured = timeProgram(kOperations[i], settings.program, facts);
      fs::current_path(home);
      program[i].push_back(measured.seconds);
      result.peakBytes = std::max(result.peakBytes, measured.peakBytes);
    }
  }
  for (std::size_t i = 0; i < std::size(kOperations); ++i) {
    result.program[i] = median(program[i]);
    result.anchor[i] = median(anchor[i]);
  }
  if (settings.keep) {
    fs::remove_all(copy);
  } else {
    fs::remove_all(folder);
  }
  return result;
}

int runBenchmark(int argc, char** argv) {
  const Settings settings = parseArguments(argc, argv);
  std::cout << "Kestrelbook benchmark: " << settings.columns << " columns, seed " << settings.seed
            << ", median of " << settings.runs << (settings.runs == 1 ? " run" : " runs")
            << " per operation.\n";
  printMachine(std::cout);
  std::cout << std::flush;
  std::vector<SizeResult> sizes;
  for (const std::uint32_t records : settings.sizes) {
    sizes.push_back(measureSize(settings, records));
  }
  printReport(std::cout, sizes);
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
