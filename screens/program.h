// The state the screens share for a run: the console they write and read
// through and the working folder with its configuration and records, which
// the screens read and change only through the operations here. The loads
// and saves here report a file that cannot be opened or created with the
// ferror line, the one failure the program survives, and a save that kept
// another program's version of its file beside it with a notice saying where.
// They also keep what the user must know before leaving: whether a change is
// not on the disk, and why records cannot be saved here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "book/book.h"
#include "config/configuration.h"
#include "console/console.h"
#include "store/folding.h"
#include "store/record_table.h"

namespace kestrel {

/// The console as the screens have it: everything but the clearing of the
/// screen, which goes through Program::clearScreen alone, so that no screen
/// can wipe the ferror lines it wrote without handing them on.
class ScreenConsole {
 public:
  explicit ScreenConsole(Console& console) : console_(console) {}
  void writeText(std::string_view text) { console_.writeText(text); }
  void writeLine(std::string_view text) { console_.writeLine(text); }
  void writeNumber(std::uint64_t number) { console_.writeNumber(number); }
  void writePosition(std::uint32_t a, std::uint32_t b) { console_.writePosition(a, b); }
  Key readKey() { return console_.readKey(); }
  void discardKeysTypedAhead() { console_.discardKeysTypedAhead(); }
  std::string readLine(const LinePrompt& prompt) { return console_.readLine(prompt); }
  bool inputEnded() const { return console_.inputEnded(); }
  void flush() { console_.flush(); }
  std::function<void(std::string_view)> progressWriter() { return console_.progressWriter(); }

 private:
  friend struct Program;
  Console& console_;
};

struct Program {
  Program(Console& console, Book& book)
      : console(console), config(book.config), records(book.records), book_(book) {}

  ScreenConsole console;
  // The book's configuration and records, under the names the screens use;
  // a screen changes them only through the operations below.
  const Configuration& config;
  const RecordTable& records;

  // The console's encoding, by which whole characters fold where they may take
  // several bytes; none folds every byte above 128 by its learned code.
  const ConsoleEncoding* encoding = nullptr;

  // Lines the screens' loop shows at the top of the next screen, so that a
  // screen that clears itself after a save does not wipe them away; "" for none.
  std::string notice;
  // The ferror lines written since the current screen began, which a clear
  // within it hands on to the notice.
  std::string failuresOnScreen;

  // The line the main menu shows above itself while the record file cannot
  // be written where the program works; "" when it can, as far as is known.
  std::string saveWarning;
  // Whether records, or learned characters, changed in memory since the last
  // save of their file failed: leaving now would lose them.
  bool recordsUnsaved = false;
  bool configUnsaved = false;
  bool unsaved() const { return recordsUnsaved || configUnsaved; }

  /// Clears the screen; the ferror lines this screen wrote before become the
  /// notice, so that the next screen shows them again above its own text.
  void clearScreen();

  // The changes a screen makes. Each one saves at once (the ferror line when
  // it cannot) and keeps whether the change is on the disk; none takes a
  // field that is exactly the record separator, or one holding a CR or an
  // LF, either of which would split its record when the file is read again.

  /// Whether the line may be a field: it is not the record separator alone
  /// and holds no line end.
  static bool fitsAField(std::string_view line);
  /// Appends the record and saves; false, changing nothing, when a field
  /// does not fit.
  bool insertRecord(const Record& record);
  /// Replaces the fields of the record by the replies, one a field in order;
  /// an empty reply, or one that does not fit, keeps its field. Then saves.
  void replaceFields(std::uint32_t index, const std::vector<std::string>& replies);
  /// Removes the record; saves the rest, or removes the record file when
  /// none is left.
  void deleteRecord(std::uint32_t index);
  /// Removes every record and the record file.
  void deleteAll();
  /// Keeps the lower-case byte taught for the byte, and saves the configuration.
  void learnCharacter(unsigned char byte, unsigned char lower);

 private:
  // The book's files are the operations' alone (program.cc).
  friend struct ProgramFiles;
  Book& book_;
};

/// Keeps every other copy of the program out of the working folder for the
/// rest of the run; throws FatalError when another copy holds it, it cannot
/// be locked, or a file's name holds what is no file of the program's.
void lockWorkingFolder(Program& program);

/// Looks, without writing anything, whether the record file can be written
/// where the program works, and sets the main menu's saveWarning to say what
/// is wrong and what to do when it cannot.
void checkRecordFile(Program& program);
/// Waits for the answer to the yes/no question on screen: true for "y" or
/// "Y", false for "n" or "N". Only a key pressed for the question answers it:
/// keys typed before it are dropped where the console can drop them, and a
/// key that came inside a paste is ignored, as is every other key.
bool readYesOrNo(ScreenConsole& console);
/// Begins a screen: writes the notice that the screens before left, and
/// forgets the ferror lines they wrote, which the next clear may wipe.
void beginScreen(Program& program);

/// Reads the configuration file, or sets the defaults and writes them when
/// there is none (the ferror line when it cannot be created); throws
/// FatalError when the file cannot be read or holds a bad number.
void loadConfiguration(Program& program);
/// Rewrites the configuration file, for a learned character; the ferror line
/// when it cannot be created.
void saveConfiguration(Program& program);
/// Fills the record table from the record file; the ferror line when the file
/// exists but cannot be read.
void loadRecords(Program& program);
/// Writes the whole table to the record file; the ferror line, and the file
/// left alone, when it cannot be created or could not be read at start-up.
void saveRecords(Program& program);
/// Removes the record file, for a table that became empty; the ferror line
/// when it could not be read at start-up; throws FatalError with the path
/// and the system's description when removal fails.
void removeRecordFile(Program& program);

}  // namespace kestrel
