/*
 * Measures keyword search on a generated UTF-8 book: the program, run in the C.UTF-8 locale on a
 * pseudo-terminal, against grep counting the same keyword without regard to case.
 * measureUtf8Search builds the book, changes into its folder for the timed runs and back, and
 * keeps the median of each side for each keyword. printUtf8Search then writes a Markdown table
 * from those medians and judges each row's ratio from a million records on.
 */
#include "bench/utf8_search.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench/report.h"
#include "testing/book_generator.h"
#include "testing/pty_session.h"

namespace kestrel::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kLimit{600000};
// The keywords as typed: the planted one, and the planted one with the
// letter after it in the other case than the book's upper-case "Ö".
const std::string kAsciiKeyword = kKeyword;
const std::string kLetterKeyword = std::string(kKeyword) + "\xC3\xB6";

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// grep counting the keyword's lines in the locale, its output read through a pipe.
double timeGrep(const std::string& keyword) {
  // The shell runs grep, so the relative record path resolves against the current directory, which
  // measureUtf8Search sets to the book's folder beforehand.
  const std::string command =
      "LC_ALL=C.UTF-8 grep -c -i -F '" + keyword + "' dBase/Kestrelbook.txt";
  const Clock::time_point start = Clock::now();
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    throw std::runtime_error("cannot run " + command);
  }
  char buffer[256];
  // The pipe is read to its end and pclose waits for grep to exit, so the time covers the whole
  // command and not just its start.
  while (std::fread(buffer, 1, sizeof buffer, pipe) > 0) {
  }
  pclose(pipe);
  return secondsSince(start);
}

// The program in the locale C.UTF-8: from the keyword typed to the first match shown.
double timeProgramSearch(const std::string& program, const std::string& keyword,
                         std::size_t matches, std::uint32_t records) {
  PtyOptions options;
  options.program = program;
  options.raw = true;
  options.rawOutput = true;
  // Running the program through env sets the locale for the program alone, leaving this process's
  // own locale unchanged.
  options.prefix = {"/usr/bin/env", "LC_ALL=C.UTF-8"};
  PtySession session(options);
  const auto await = [&](const std::string& text, std::size_t from) {
    if (!session.readUntil(text, kLimit, from)) {
      throw std::runtime_error("the program did not show \"" + text + "\"");
    }
  };
  await("Total number of records: " + std::to_string(records) + ".", 0);
  session.send("3", kLimit);
  await("Enter a keyword: ", 0);
  // From here on, matches are searched for only in output after the keyword was typed, so text
  // from earlier screens cannot satisfy them.
  const std::size_t mark = session.output().size();
  const Clock::time_point start = Clock::now();
  session.send(keyword + "\r", kLimit);
  await("Records that match your keyword: " + std::to_string(matches) + ".", mark);
  await("First one: ", mark);
  const double seconds = secondsSince(start);
  await("x - back\n", mark);
  // The first "x" leaves the match view for the main menu and the second leaves the program, which
  // must then end with status 0.
  session.send("x", kLimit);
  session.send("x", kLimit);
  if (session.waitForExit(kLimit) != Ending::exited(0)) {
    throw std::runtime_error("the program did not end well");
  }
  return seconds;
}

}  // namespace

std::vector<Utf8SearchResult> measureUtf8Search(const fs::path& folder, std::uint32_t records,
                                                std::uint32_t runs, const std::string& program,
                                                bool keep) {
  BookShape shape;
  shape.records = records;
  shape.utf8 = true;
  // Any earlier book is removed so the generated UTF-8 book starts from an empty folder.
  fs::remove_all(folder);
  const GeneratedBook book = generateBook(folder.string(), shape);
  const fs::path home = fs::current_path();
  std::vector<Utf8SearchResult> rows;
  for (const std::string* keyword : {&kAsciiKeyword, &kLetterKeyword}) {
    std::vector<double> programTimes;
    std::vector<double> grepTimes;
    fs::current_path(folder);
    // grep and the program alternate within each run, so a slow spell of the machine falls on
    // both.
    for (std::uint32_t run = 0; run < runs; ++run) {
      grepTimes.push_back(timeGrep(*keyword));
      programTimes.push_back(
          timeProgramSearch(program, *keyword, book.keywordRecords.size(), records));
    }
    fs::current_path(home);
    rows.push_back({keyword == &kAsciiKeyword ? "ASCII keyword" : "keyword with a UTF-8 letter",
                    records, median(programTimes), median(grepTimes)});
  }
  if (!keep) {
    fs::remove_all(folder);
  }
  return rows;
}

int printUtf8Search(std::ostream& out, const std::vector<Utf8SearchResult>& rows) {
  if (rows.empty()) {
    return 0;
  }
  out << "\n### Keyword search on a UTF-8 console (C.UTF-8, a tenth of the records with "
         "letters of several bytes)\n\n"
      << "| records | keyword | program | `LC_ALL=C.UTF-8 grep -c -i -F` | ratio | target |\n"
      << "|---|---|---|---|---|---|\n";
  int missed = 0;
  for (const Utf8SearchResult& row : rows) {
    // For example, a program time of 0.30 s against grep's 0.25 s gives 1.2, a miss at a million
    // records or more; below that the target cell stays empty and nothing counts.
    const double ratio = row.program / row.anchor;
    const bool judged = row.records >= 1000000;
    const bool met = ratio <= 1.0;
    missed += judged && !met ? 1 : 0;
    out << "| " << withThousands(row.records) << " | " << row.keyword << " | "
        << duration(row.program) << " | " << duration(row.anchor) << " | " << times(ratio) << " | "
        << (judged ? (met ? "≤ 1 × met" : "≤ 1 × MISSED") : "") << " |\n";
  }
  return missed;
}

}  // namespace kestrel::bench
