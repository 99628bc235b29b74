#include "bench/line_editor.h"

#include <termios.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/report.h"
#include "testing/pty_session.h"

namespace kestrel::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Long enough for a slow machine; a stuck program still ends the run.
constexpr milliseconds kLimit{60000};
constexpr std::uint32_t kPastedLetters = 100000;
constexpr std::uint32_t kTypedLetters = 200;
constexpr std::uint32_t kLeastRuns = 9;
// What the letters are typed after: the field is not empty, so each letter
// goes to the end of a line that already holds text.
const std::string kTextBefore = "Quill and ink ";
// "é" in UTF-8: a letter of two bytes and one column.
const std::string kLetter = "\xC3\xA9";
const std::string kPasteStart = "\x1b[200~", kPasteEnd = "\x1b[201~";
// Of an empty book, the program's own configuration of six columns.
constexpr int kColumns = 6;

// The targets: the paste within 20 times `cat` and under a second; a letter
// at most 8 bytes on the terminal.
constexpr double kPasteRatio = 20;
constexpr double kPasteSeconds = 1;
constexpr double kBytesPerLetter = 8;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The line editor's modes, and those of the key read at the main menu.
bool editing(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0;
}
bool readingAKey(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == IEXTEN;
}

// The pasted letters: capitals, so that no prompt's text can be found in their echo.
std::string pastedLetters() {
  std::string letters(kPastedLetters, 'A');
  for (std::uint32_t i = 0; i < kPastedLetters; ++i) {
    letters[i] = static_cast<char>('A' + i % 26);
  }
  return letters;
}

// The program on a fresh, empty book in the folder (its dBase folder there), on a cooked terminal
// as a shell leaves it, in the locale C.UTF-8; its first field's prompt on the screen and the
// editor waiting for keys.
class FieldSession {
 public:
  explicit FieldSession(const std::string& program, const fs::path& folder)
      : session_(optionsFor(program, folder)) {
    await("Database is empty.", 0);
    if (!session_.waitForModes(readingAKey, kLimit)) {
      throw std::runtime_error("the main menu did not wait for a key");
    }
    session_.send("1", kLimit);
    awaitEditing("datum 1");
  }

  PtySession& session() { return session_; }

  void await(const std::string& text, std::size_t from) {
    if (!session_.readUntil(text, kLimit, from)) {
      const std::string& out = session_.output();
      throw std::runtime_error("the program did not show \"" + text + "\"; its last output:\n" +
                               out.substr(out.size() > 2000 ? out.size() - 2000 : 0));
    }
  }

  // Waits for the text from the offset on, then for the editor's modes.
  void awaitEditing(const std::string& text, std::size_t from = 0) {
    await(text, from);
    if (!session_.waitForModes(editing, kLimit)) {
      throw std::runtime_error("the line editor did not take the terminal at \"" + text + "\"");
    }
  }

  // Once the second field's prompt is shown: fills that field and the ones
  // after it with a letter each, leaves from the main menu and checks the
  // ending.
  void finish() {
    if (!session_.waitForModes(editing, kLimit)) {
      throw std::runtime_error("the line editor did not take the second field");
    }
    std::string rest;
    for (int column = 2; column <= kColumns; ++column) {
      rest.append("b\r");
    }
    session_.send(rest, kLimit);
    await("Total number of records: 1.", 0);
    if (!session_.waitForModes(readingAKey, kLimit)) {
      throw std::runtime_error("the main menu did not come back");
    }
    // Keys that follow a paste with no pause count as pasted, and a pasted x
    // leaves nothing: the x comes after a person's pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    session_.send("x", kLimit);
    const Ending ending = session_.waitForExit(kLimit);
    if (ending != Ending::exited(0)) {
      const std::string& out = session_.output();
      throw std::runtime_error("the program did not end well; its last output:\n" +
                               out.substr(out.size() > 2000 ? out.size() - 2000 : 0));
    }
  }

 private:
  static PtyOptions optionsFor(const std::string& program, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder / "dBase");
    PtyOptions options;
    options.program = program;
    options.folder = folder.string();
    options.prefix = {"/usr/bin/env", "LC_ALL=C.UTF-8"};
    return options;
  }

  PtySession session_;
};

// From the paste's first byte written until the second field's prompt is shown.
double timePaste(const std::string& program, const fs::path& folder, const std::string& paste) {
  FieldSession field(program, folder);
  PtySession& session = field.session();
  const std::size_t mark = session.output().size();
  const Clock::time_point start = Clock::now();
  session.send(paste, kLimit);
  field.await("datum 2", mark);
  const double seconds = secondsSince(start);
  field.finish();
  return seconds;
}

// `cat` on a raw pseudo-terminal, as the editor takes it, writing back every
// byte it reads: from the same bytes' first one written until the last is
// back. A byte echoed first shows that cat waits in its read, so that its
// start is not timed.
double timeCat(const std::string& paste) {
  PtyOptions options;
  options.program = "/bin/cat";
  options.raw = true;
  PtySession session(options);
  session.send(".", kLimit);
  if (!session.readUntil(".", kLimit)) {
    throw std::runtime_error("cat did not echo");
  }
  const std::size_t mark = session.output().size();
  const Clock::time_point start = Clock::now();
  session.send(paste, kLimit);
  if (!session.readUntil(kPasteEnd + "\r", kLimit, mark)) {
    throw std::runtime_error("cat did not echo the paste");
  }
  const double seconds = secondsSince(start);
  session.kill(SIGTERM);
  session.waitForExit(kLimit);
  return seconds;
}

// The bytes the program writes for each letter typed at the end of a line
// that holds text, each letter typed once the one before is echoed.
double bytesPerLetter(const std::string& program, const fs::path& folder) {
  FieldSession field(program, folder);
  PtySession& session = field.session();
  std::size_t mark = session.output().size();
  session.send(kTextBefore, kLimit);
  field.await(kTextBefore, mark);
  const std::size_t before = session.output().size();
  for (std::uint32_t i = 0; i < kTypedLetters; ++i) {
    mark = session.output().size();
    session.send(kLetter, kLimit);
    field.await(kLetter, mark);
  }
  // Whatever the last letter's drawing wrote after its echo: a byte the
  // editor never writes (it shows a control in caret form) is waited for
  // until the terminal has been quiet a while.
  session.readUntil("\x01", milliseconds(200), session.output().size());
  const std::size_t written = session.output().size() - before;
  mark = session.output().size();
  session.send("\r", kLimit);
  field.awaitEditing("datum 2", mark);
  field.finish();
  return static_cast<double>(written) / kTypedLetters;
}

}  // namespace

LineEditorResult measureLineEditor(const fs::path& folder, std::uint32_t runs,
                                   const std::string& program, bool keep) {
  // The paste and the Enter after it, written at once.
  const std::string paste = kPasteStart + pastedLetters() + kPasteEnd + "\r";
  std::vector<double> pasteTimes, catTimes, bytes;
  // Each run takes some tens of milliseconds, and cat's time is about one:
  // nine runs at least keep the ratio's median from a busy moment's noise.
  const std::uint32_t count = std::max<std::uint32_t>(runs, kLeastRuns);
  for (std::uint32_t run = 0; run < count; ++run) {
    catTimes.push_back(timeCat(paste));
    pasteTimes.push_back(timePaste(program, folder / "paste", paste));
    bytes.push_back(bytesPerLetter(program, folder / "letters"));
  }
  if (!keep) {
    fs::remove_all(folder);
  }
  LineEditorResult result;
  result.pastedLetters = kPastedLetters;
  result.paste = median(pasteTimes);
  result.catPaste = median(catTimes);
  result.typedLetters = kTypedLetters;
  result.bytesPerLetter = median(bytes);
  return result;
}

int printLineEditor(std::ostream& out, const LineEditorResult& result) {
  const double ratio = result.paste / result.catPaste;
  const bool pasteMet = ratio <= kPasteRatio && result.paste < kPasteSeconds;
  const bool bytesMet = result.bytesPerLetter <= kBytesPerLetter;
  char perLetter[32];
  std::snprintf(perLetter, sizeof perLetter, "%.2f bytes", result.bytesPerLetter);
  out << "\n### The line editor on a cooked 80-column terminal (C.UTF-8)\n\n"
      << "| row | program | reference (same run) | reference time | ratio | target |\n"
      << "|---|---|---|---|---|---|\n"
      << "| a " << withThousands(result.pastedLetters)
      << "-character paste into a field, until the next field's prompt | " << duration(result.paste)
      << " | `cat` echoing the same bytes on a raw pseudo-terminal | " << duration(result.catPaste)
      << " | " << times(ratio) << " | ≤ 20 × and < 1 s " << (pasteMet ? "met" : "MISSED") << " |\n"
      << "| bytes written to the terminal per non-ASCII letter typed at a line's end ("
      << result.typedLetters << " × \"é\") | " << perLetter
      << " | none: a byte count | | | ≤ 8 bytes " << (bytesMet ? "met" : "MISSED") << " |\n";
  return (pasteMet ? 0 : 1) + (bytesMet ? 0 : 1);
}

}  // namespace kestrel::bench
