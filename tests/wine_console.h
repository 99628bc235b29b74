// What the tests of the Windows program on Wine's console share: starting
// it on a pseudo-terminal with a code page and the launcher that reports
// what the console saw, waiting for its output and reading the report.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"
#include "tests/wine_program.h"

namespace kestrel {

inline constexpr milliseconds kWinePatience{60000};
inline const std::string kRecordFile = "dBase/Kestrelbook.txt";

// The command line that wine's command interpreter runs: the code page set
// and the launcher reporting to report.txt.
inline PtyOptions windowsProgram(const TempDir& dir, unsigned codePage) {
  const std::string program = windowsPath(requiredEnvironment("KESTREL_WINDOWS_PROGRAM"));
  const std::string marker = windowsPath(requiredEnvironment("KESTREL_CLEAR_MARKER"));
  const std::string launcher = windowsPath(requiredEnvironment("KESTREL_CONSOLE_LAUNCHER"));
  PtyOptions options;
  options.prefix = {wineProgram(), "cmd", "/c"};
  options.program = "chcp " + std::to_string(codePage) + " >nul& set COMSPEC=" + marker + "&& " +
                    launcher + " report.txt - " + program;
  options.stdoutPath = dir.file("output.txt");
  options.folder = dir.path();
  return options;
}

// What the launcher saw: "exit CODE mode BEFORE AFTER event WHAT".
inline std::string waitForReport(const TempDir& dir) {
  const auto deadline = std::chrono::steady_clock::now() + kWinePatience;
  while (!pathExists(dir.file("report.txt")) ||
         !readFileBytes(dir.file("report.txt")).ends_with("\n")) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return "no report";
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  return readFileBytes(dir.file("report.txt"));
}

// True once the Windows program's output holds the text at or after the
// offset `from`.
inline bool waitForOutput(const TempDir& dir, const std::string& text, std::size_t from = 0) {
  const auto deadline = std::chrono::steady_clock::now() + kWinePatience;
  while (readFileBytes(dir.file("output.txt")).find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  return true;
}

// The launcher's report split at its spaces: "exit", code, "mode", before,
// after, "event", what.
inline std::vector<std::string> reportWords(const TempDir& dir) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : waitForReport(dir)) {
    if (c == ' ' || c == '\n') {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  words.resize(7);
  return words;
}

inline const std::string kTwoColumns = "[columns]\r\nname\r\ncity\r\n";

// A folder with one record, the program started with the options and
// waiting at its menu.
inline std::unique_ptr<PtySession> startAtTheMenu(const TempDir& dir, const PtyOptions& options) {
  writeFileBytes(dir.file("Kestrelbook.cfg"), kTwoColumns);
  writeFileBytes(dir.file(kRecordFile), formatRecords({{"Ann", "Oslo"}}));
  auto program = std::make_unique<PtySession>(options);
  EXPECT_TRUE(waitForOutput(dir, "Total number of records: 1."))
      << readFileBytes(dir.file("output.txt"));
  std::this_thread::sleep_for(milliseconds(500));  // the key read has begun
  return program;
}

// On a raw terminal Ctrl+C reaches Wine's console as a key.
inline PtyOptions rawTerminal(const TempDir& dir) {
  PtyOptions options = windowsProgram(dir, 1252);
  options.raw = true;
  return options;
}

inline void expectFilesWhole(const TempDir& dir) {
  EXPECT_EQ(readFileBytes(dir.file("Kestrelbook.cfg")), kTwoColumns);
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords({{"Ann", "Oslo"}}));
}

}  // namespace kestrel
