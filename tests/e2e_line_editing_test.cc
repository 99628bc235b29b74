// Lines edited on a user's terminal (cooked, with echo, as a shell leaves
// it): the keys edit the line, and the record file holds exactly the bytes
// of the edited line, in a UTF-8 locale, a single-byte locale and the C
// locale. Each line is typed once the program edits, as a user types it
// after seeing the prompt; lines pasted in one write go one to each prompt.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

const std::string kMargin(16, ' ');
const std::string kRecordFile = "dBase/Kestrelbook.txt";
const std::string kSelectPrompt = "Enter record number from 1 to 1: ";

const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kUp = "\x1b[A";
const std::string kHome = "\x1b[H", kEnd = "\x1b[F", kDelete = "\x1b[3~";
const std::string kBackspace = "\x7f";
const std::string kPasteStart = "\x1b[200~", kPasteEnd = "\x1b[201~";

// The line editor's modes: no line input, no echo, no signal keys (the
// editor raises a typed one's signal itself, a pasted one is text), no
// extended keys.
bool editing(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0;
}

bool readingAKey(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == IEXTEN;
}

struct Edit {
  const char* name;
  std::string keys;   // typed before Enter
  std::string utf8;   // stored in a UTF-8 locale, and in the C locale
  std::string bytes;  // stored where every byte is a character (ISO-8859-1)
};

// Twelve lines: the six fields of a new record, then the six of its editing.
std::vector<Edit> edits() {
  return {
      {"left, left, backspace", "555-1243" + kLeft + kLeft + kBackspace, "555-143", "555-143"},
      {"home, end", "friend" + kHome + "best " + kEnd + "!", "best friend!", "best friend!"},
      {"up recalls the line before", kUp + "\x01" + kDelete, "est friend!", "est friend!"},
      {"ctrl+w", "abc def ghi\x17", "abc def ", "abc def "},
      {"ctrl+a, right, ctrl+k", "hello world\x01" + kRight + kRight + "\x0b", "he", "he"},
      {"bytes above 127 as typed", "\xc3\xa9t\xc3\xa9 \xe9\xff\x80",
       "\xc3\xa9t\xc3\xa9 \xe9\xff\x80", "\xc3\xa9t\xc3\xa9 \xe9\xff\x80"},
      {"ctrl+u", "one two" + kLeft + kLeft + kLeft + "\x15", "two", "two"},
      {"a character of two bytes", "a\xc3\xa9z" + kLeft + kLeft + kBackspace, "\xc3\xa9z",
       "a\xa9z"},
      {"home, delete on a byte no character", "\xe9t\xe9" + kHome + kDelete, "t\xe9", "t\xe9"},
      {"a paste's markers", kPasteStart + "pasted" + kPasteEnd, "pasted", "pasted"},
      {"other home and end keys", "bc\x1b[1~a\x1b[4~d\x1bOH>\x05<\x1b[1;2D" + kBackspace, ">abc<",
       ">abc<"},
      {"ctrl+h, ctrl+e", "abcd\x08" + kHome + "\x05!", "abc!", "abc!"},
  };
}

Record stored(const std::vector<Edit>& all, std::size_t from, bool utf8) {
  Record record;
  for (std::size_t i = from; i < from + 6; ++i) {
    record.push_back(utf8 ? all[i].utf8 : all[i].bytes);
  }
  return record;
}

// The program started in the locale, on a cooked terminal.
PtyOptions inLocale(const TempDir& dir, const std::vector<std::string>& environment) {
  PtyOptions options;
  options.folder = dir.path();
  options.prefix = {"/usr/bin/env"};
  options.prefix.insert(options.prefix.end(), environment.begin(), environment.end());
  return options;
}

// Types the lines one by one, each once its prompt is there and the editor
// waits; the prompts are the column labels, written from the offset on.
void typeFields(PtySession& session, const std::vector<Edit>& all, std::size_t from,
                std::size_t offset) {
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(all[from + i].name);
    const std::string label = "datum " + std::to_string(i + 1);
    ASSERT_TRUE(session.readUntil(label, kPatience, offset)) << session.output();
    offset = session.output().find(label, offset) + label.size();
    ASSERT_TRUE(session.waitForModes(editing)) << session.output();
    session.send(all[from + i].keys + "\r");
    if (all[from + i].keys.find(kPasteEnd) != std::string::npos) {
      // Keys right behind a paste are pasted: the next field's come after a
      // person's pause.
      std::this_thread::sleep_for(milliseconds(400));
    }
  }
}

void editsAreStoredAsTyped(const std::vector<std::string>& environment, bool utf8) {
  const std::vector<Edit> all = edits();
  TempDir dir;
  PtySession session(inLocale(dir, environment));
  ASSERT_TRUE(session.readUntil(kMargin + "Database is empty.")) << session.output();
  session.send("1");
  typeFields(session, all, 0, 0);
  ASSERT_TRUE(session.readUntil("records: 1.")) << session.output();
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords({stored(all, 0, utf8)}))
      << "the first six";
  // Record 1, shown, then edited field by field.
  ASSERT_TRUE(session.waitForModes(readingAKey));
  session.send("2");
  ASSERT_TRUE(session.waitForModes(editing));
  session.send("1\r");
  // The record display shows the column labels too: all of it is read
  // before the editing screen's labels are looked for.
  ASSERT_TRUE(session.readUntil("x - back")) << session.output();
  ASSERT_TRUE(session.waitForModes(readingAKey));
  const std::size_t offset = session.output().size();
  session.send("3");
  typeFields(session, all, 6, offset);
  ASSERT_TRUE(session.readUntil(kSelectPrompt, kPatience, offset)) << session.output();
  ASSERT_TRUE(session.waitForModes(editing));
  session.send("\r");  // back to the menu
  ASSERT_TRUE(session.waitForModes(readingAKey));
  session.send("x");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords({stored(all, 6, utf8)}))
      << "the last six";
  EXPECT_EQ(session.modes().c_lflag & (ICANON | ECHO | ISIG), tcflag_t{ICANON | ECHO | ISIG});
}

TEST(EndToEndLineEditing, EditsInAUtf8Locale) {
  editsAreStoredAsTyped({"LC_ALL=C.UTF-8"}, true);
}

// The C locale's terminal is most likely a UTF-8 one: a UTF-8 character
// moves and goes as one there too.
TEST(EndToEndLineEditing, EditsInTheCLocale) {
  editsAreStoredAsTyped({"LC_ALL=C"}, true);
}

TEST(EndToEndLineEditing, EditsInASingleByteLocale) {
  // Made here, as few systems carry an ISO-8859-1 locale ready.
  TempDir locales(false);
  const std::string made = locales.file("en_US.ISO-8859-1");
  const std::string command = "localedef -i en_US -f ISO-8859-1 '" + made + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !pathExists(made)) {
    GTEST_SKIP() << "no ISO-8859-1 locale can be made here (localedef and the locales package)";
  }
  // The C library's newlocale never frees the list it makes of LOCPATH: not
  // ours to fix, and no leak of the sanitizer build's program.
  const std::string suppressions = locales.file("leaks.supp");
  writeFileBytes(suppressions, "leak:__argz_add_sep\n");
  editsAreStoredAsTyped({"LOCPATH=" + locales.path(), "LC_ALL=en_US.ISO-8859-1",
                         "LSAN_OPTIONS=suppressions=" + suppressions},
                        false);
}

// A line holding controls (typed after Ctrl+V, which stores the next key's
// byte) is shown as all output on the terminal shows it, in caret notation,
// while its bytes are stored as typed: in the C locale too, where the
// terminal may still be a UTF-8 one.
TEST(EndToEndLineEditing, ControlsInALineShowAsAllOutputShowsThem) {
  const std::string typed =
      "a\x16\x07"
      "b\xc2\x85"
      "c\x16\t";
  for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
    SCOPED_TRACE(locale);
    TempDir dir;
    PtySession session(inLocale(dir, {locale}));
    ASSERT_TRUE(session.readUntil(kMargin + "Database is empty.")) << session.output();
    session.send("1");
    ASSERT_TRUE(session.readUntil("datum 1")) << session.output();
    const std::size_t from = session.output().size();
    ASSERT_TRUE(session.waitForModes(editing));
    session.send(typed + "\r");
    ASSERT_TRUE(session.readUntil("datum 2", kPatience, from)) << session.output();
    const std::string shown = session.output().substr(from);
    EXPECT_NE(shown.find("a^Gb"), std::string::npos) << shown;
    EXPECT_NE(shown.find("bM-^Ec^I"), std::string::npos) << shown;
    for (const std::string raw : {"\x07", "\t", "\x85"}) {
      EXPECT_EQ(shown.find(raw), std::string::npos) << shown;
    }
    ASSERT_TRUE(session.waitForModes(editing));
    session.send("\x03");
    EXPECT_EQ(session.waitForExit(), Ending::signalled(SIGINT)) << session.output();
  }
}

// Lines in one write, some inside a bracketed paste, the paste ending within
// the last line: each line goes to its own prompt. A key sent in the same
// write right behind the paste came with it, and a pasted "x" does not
// leave; one typed afterwards does.
TEST(EndToEndLineEditing, LinesWrittenAtOnceGoOneToEachPrompt) {
  TempDir dir;
  PtySession session(inLocale(dir, {"LC_ALL=C.UTF-8"}));
  ASSERT_TRUE(session.readUntil(kMargin + "Database is empty.")) << session.output();
  session.send("1");
  ASSERT_TRUE(session.readUntil("datum 1")) << session.output();
  ASSERT_TRUE(session.waitForModes(editing));
  session.send("one\rtwo\rthree\r" + kPasteStart + "four\rfive\rsix" + kPasteEnd + "\rx");
  ASSERT_TRUE(session.readUntil("records: 1.")) << session.output();
  ASSERT_TRUE(session.waitForModes(readingAKey));
  EXPECT_EQ(session.waitForExit(milliseconds(300)), Ending{}) << "a pasted x left";
  session.send("x");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)),
            formatRecords({{"one", "two", "three", "four", "five", "six"}}));
  EXPECT_EQ(session.unreadInput(), 0u);
}

// Ctrl+C while a line is edited ends the program by the signal, as the
// terminal's own line input did, with the terminal's modes as found.
TEST(EndToEndLineEditing, CtrlCEndsTheProgram) {
  TempDir dir;
  PtySession session(inLocale(dir, {"LC_ALL=C.UTF-8"}));
  ASSERT_TRUE(session.readUntil(kMargin + "Database is empty.")) << session.output();
  session.send("1");
  ASSERT_TRUE(session.waitForModes(editing)) << session.output();
  session.send("abc\x03");
  EXPECT_EQ(session.waitForExit(), Ending::signalled(SIGINT)) << session.output();
  const termios found = session.initialModes(), now = session.modes();
  EXPECT_EQ(now.c_lflag, found.c_lflag);
  EXPECT_EQ(now.c_iflag, found.c_iflag);
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// Standard output to a file (as through tee), standard input the user's
// terminal: the line is still edited, on the terminal, and no arrow key is
// stored. Up at the record-number prompt offers no field typed before: each
// kind of prompt keeps its own lines.
TEST(EndToEndLineEditing, LinesAreEditedWhateverTheOutputAndUpKeepsToItsKindOfPrompt) {
  TempDir dir;
  writeFileBytes(dir.file("Kestrelbook.cfg"), "[columns]\r\nname\r\nphone\r\n");
  PtyOptions options = inLocale(dir, {"LC_ALL=C.UTF-8"});
  options.stdoutPath = dir.file("output.txt");
  PtySession session(options);
  ASSERT_TRUE(session.waitForModes(readingAKey));
  session.send("1");
  ASSERT_TRUE(session.waitForModes(editing));
  session.send("Smtih" + kLeft + kLeft + kLeft + kBackspace + "i\r");
  ASSERT_TRUE(session.waitForModes(editing));
  session.send("+49 30 1234567890\r");
  ASSERT_TRUE(session.waitForModes(readingAKey));
  session.send("2");
  ASSERT_TRUE(session.waitForModes(editing));
  session.send(kUp + "\r");  // nothing offered: the empty line goes back to the menu
  ASSERT_TRUE(session.waitForModes(readingAKey));
  session.send("x");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << readFileBytes(options.stdoutPath);
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords({{"Sitih", "+49 30 1234567890"}}));
  EXPECT_NE(session.output().find("Smtih"), std::string::npos) << "the editor drew on the terminal";
}

}  // namespace
}  // namespace kestrel
