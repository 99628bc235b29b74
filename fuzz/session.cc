// Fuzzes whole sessions: random keys and lines go to the screens through the
// scripted console, the files live in memory. After every save the record
// file must hold exactly the table in memory (and the configuration file the
// configuration), and a session may end only through the farewell or through
// the error report, a FatalError (the script running out of keys is one).
//
// The input: the first byte picks the starting files; the rest is split at
// each CR or LF into pieces, a piece beginning with "!" is keys, any other is
// a line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/app.h"
#include "base/fatal_error.h"
#include "config/configuration.h"
#include "screens/program.h"
#include "store/record_file.h"
#include "testing/memory_file_system.h"
#include "testing/script_console.h"

namespace {

using namespace kestrel;

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "session broken: %s\n", what);
    std::abort();
  }
}

// Two short columns, a small margin, one learned pair.
constexpr std::string_view kSmallConfig =
    "[columns]\r\nname\r\ncity\r\n\r\n[indentation]\r\nm 2\r\n\r\n[special_characters]\r\n"
    "\xC4 228\r\n\xE4 228\r\n";

const std::string kUsersFile = "dBase/notes.txt";

void startingFiles(std::uint8_t choice, MemoryFileSystem& files, const Book& book) {
  if (choice & 1) {
    files.files()[book.configFilePath()] = kSmallConfig;
  }
  if (choice & 2) {
    files.files()[book.recordFilePath()] =
        formatRecords({{"Ann", "Oslo"}, {"bob", "K\xC4ln"}, {"Ann ", "oslo"}});
  }
  if (choice & 4) {
    // What a crashed save left, removed at start-up, beside a file of the user's.
    files.files()[book.recordFilePath() + ".new-77-1"] = "half a record";
    files.files()[kUsersFile] = "mine";
  }
}

void script(std::string_view input, ScriptConsole& console) {
  while (!input.empty()) {
    // A line never holds CR or LF: the console ends a line at either.
    const std::size_t end = input.find_first_of("\r\n");
    const std::string_view piece = input.substr(0, end);
    if (piece.starts_with('!')) {
      console.addKeys(piece.substr(1));
    } else {
      console.addLine(std::string(piece));
    }
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
}

// Whether the file's content, read by the plain rule and by the table's own
// reader, gives the records of the table in memory.
bool holdsTable(const std::string& content, const Program& program) {
  const std::vector<Record> records = program.records.toRecords();
  const std::uint32_t columns = program.config.columnCount();
  return parseRecords(content, columns) == records &&
         RecordTable::fromFile(content, columns) == records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  MemoryFileSystem files;
  ScriptConsole console;
  Book book(files, ".");
  Program program(console, book);
  startingFiles(data[0], files, book);
  script(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), console);

  bool recordsSaved = false;
  // The record file as it is now, which the next change keeps as the version
  // an undo brings back.
  const std::string keptPath = book.recordFilePath() + ".previous";
  std::optional<std::string> recordFile;
  if (const auto found = files.files().find(book.recordFilePath()); found != files.files().end()) {
    recordFile = found->second;
  }
  files.setWatcher([&](const std::string& path, const std::optional<std::string>& content) {
    if (path == keptPath) {
      require(!content || content == recordFile, "the kept version is not the file before");
    } else if (path == book.recordFilePath()) {
      recordFile = content;
      recordsSaved = true;
      require(content.has_value() != program.records.empty(), "file present iff records");
      require(!content || holdsTable(*content, program), "file differs from table");
    } else if (path == book.configFilePath()) {
      require(content && *content == formatConfiguration(program.config),
              "configuration file differs from the configuration");
    } else {
      require(!content, "a file other than the two was written");  // removing a leftover is fine
    }
  });

  try {
    runProgram(program);
  } catch (const FatalError&) {
    return 0;  // the error report ends the program; what was saved stays saved
  }
  const std::string farewell = std::string(program.config.label("thanks2")) + "\n\n\n";
  require(console.transcript().ends_with(farewell), "ended without the farewell");
  // Every change was saved when it was made, and nothing is left half-written.
  for (const auto& [path, content] : files.files()) {
    require(path == book.recordFilePath() || path == book.configFilePath() || path == kUsersFile ||
                path == keptPath,
            "a stray file");
  }
  require(!(data[0] & 4) || files.files()[kUsersFile] == "mine", "the user's file is gone");
  if (recordsSaved) {
    const auto found = files.files().find(book.recordFilePath());
    require(
        found == files.files().end() ? program.records.empty() : holdsTable(found->second, program),
        "the record file differs from the table at the end");
  }
  return 0;
}
