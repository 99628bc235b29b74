// The program's side of a measured run: the keys and lines a user would type,
// each sent once the screen that waits for it is on the terminal.
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "bench/measure.h"
#include "testing/book_generator.h"
#include "testing/pty_session.h"

namespace kestrel::bench {

namespace {

using Clock = std::chrono::steady_clock;

// A large book on a slow machine may take long; a stuck program still ends the run.
constexpr milliseconds kLimit{600000};

std::string countText(std::uint32_t records) {
  return "Total number of records: " + std::to_string(records) + ".";
}

std::string numberPrompt(std::uint32_t records) {
  return "Enter record number from 1 to " + std::to_string(records) + ": ";
}

// The last column's name; no other column's name holds it.
std::string lastColumn(const BookFacts& book) {
  return "datum " + std::to_string(book.columns);
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The program's peak resident memory so far, from its VmHWM.
std::uint64_t peakBytesOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      std::uint64_t kibibytes = 0;
      status >> kibibytes;
      return kibibytes * 1024;
    }
  }
  throw std::runtime_error("no VmHWM for the program's process");
}

class Run {
 public:
  explicit Run(const std::string& program) : session_(optionsFor(program)) {}

  // Waits for the text to appear after the mark.
  void await(std::string_view text) {
    if (!session_.readUntil(text, kLimit, mark_)) {
      const std::string& out = session_.output();
      throw std::runtime_error("the program did not show \"" + std::string(text) +
                               "\"; its last output:\n" +
                               out.substr(out.size() > 2000 ? out.size() - 2000 : 0));
    }
  }
  // Types the bytes; what the program shows from now on answers them.
  void type(std::string_view bytes) {
    mark_ = session_.output().size();
    session_.send(bytes, kLimit);
  }
  // Leaves from the main menu, which must be on screen, and checks the ending.
  std::uint64_t leave() {
    const std::uint64_t peak = peakBytesOf(session_.pid());
    type("x");
    const Ending ending = session_.waitForExit(kLimit);
    if (ending != Ending::exited(0)) {
      throw std::runtime_error("the program did not end well");
    }
    return peak;
  }

 private:
  static PtyOptions optionsFor(const std::string& program) {
    PtyOptions options;
    options.program = program;
    options.raw = true;
    options.rawOutput = true;
    return options;
  }

  PtySession session_;
  std::size_t mark_ = 0;
};

// Types the lines for every column but the last, and waits until the screen
// asks for the last column, so that the last line alone is timed.
void typeAllButLast(Run& run, const BookFacts& book, const std::vector<std::string>& lines) {
  std::string ahead;
  for (std::uint32_t column = 1; column < book.columns; ++column) {
    ahead.append(lines[column - 1]).append("\r");
  }
  if (!ahead.empty()) {
    run.type(ahead);
  }
  run.await(lastColumn(book));
}

double startUp(Run& run, const BookFacts& book, Clock::time_point started) {
  run.await(countText(book.records));
  return secondsSince(started);
}

double search(Run& run, const BookFacts& book) {
  run.await(countText(book.records));
  run.type("3");
  run.await("Enter a keyword: ");
  const Clock::time_point start = Clock::now();
  run.type(std::string(kKeyword) + "\r");
  if (book.keywordRecords.empty()) {
    run.await("No records that match your keyword found!");
    const double seconds = secondsSince(start);
    run.await(countText(book.records));
    return seconds;
  }
  run.await("Records that match your keyword: " + std::to_string(book.keywordRecords.size()) + ".");
  run.await("First one: ");
  const double seconds = secondsSince(start);
  run.await("x - back\n");
  run.type("x");
  run.await(countText(book.records));
  return seconds;
}

double insert(Run& run, const BookFacts& book) {
  run.await(countText(book.records));
  run.type("1");
  run.await("New record number: " + std::to_string(book.records + 1) + "\n");
  std::vector<std::string> fields;
  for (std::uint32_t column = 1; column <= book.columns; ++column) {
    fields.push_back(insertedField(column));
  }
  typeAllButLast(run, book, fields);
  const Clock::time_point start = Clock::now();
  run.type(fields.back() + "\r");
  run.await(countText(book.records + 1));
  return secondsSince(start);
}

// Edits the last field of the record in the middle of the book.
double saveEdit(Run& run, const BookFacts& book) {
  const std::string number = std::to_string(book.records / 2 + 1);
  run.await(countText(book.records));
  run.type("2");
  run.await(numberPrompt(book.records));
  run.type(number + "\r");
  run.await("x - back\n");
  run.type("3");
  run.await("Editing record number" + number + "\n");
  typeAllButLast(run, book, std::vector<std::string>(book.columns));
  const Clock::time_point start = Clock::now();
  run.type("edited\r");
  run.await(numberPrompt(book.records));
  const double seconds = secondsSince(start);
  run.type("\r");
  run.await(countText(book.records));
  return seconds;
}

}  // namespace

std::string insertedField(std::uint32_t column) {
  return "quill " + std::to_string(column);
}

ProgramRun timeProgram(Operation operation, const std::string& program, const BookFacts& book) {
  if (book.records == 0 || book.columns == 0) {
    throw std::runtime_error("a measured book needs records and columns");
  }
  const Clock::time_point started = Clock::now();
  Run run(program);
  ProgramRun result;
  switch (operation) {
    case Operation::kStartUp:
      result.seconds = startUp(run, book, started);
      break;
    case Operation::kSearch:
      result.seconds = search(run, book);
      break;
    case Operation::kInsert:
      result.seconds = insert(run, book);
      break;
    case Operation::kSaveEdit:
      result.seconds = saveEdit(run, book);
      break;
  }
  result.peakBytes = run.leave();
  return result;
}

}  // namespace kestrel::bench
