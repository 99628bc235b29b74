// What a terminal sends beside plain keys, end to end: a special key's
// sequence is one keystroke that no screen takes, a paste (between the
// terminal's paste marks) deletes nothing, and a record, a label or a column
// name holding control sequences is shown as text, never obeyed.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>
#include <vector>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

const std::string kMargin(16, ' ');
constexpr std::string_view kClear = "\x1b[H\x1b[2J\x1b[3J";
const std::string kRecordFile = "dBase/Kestrelbook.txt";
const std::string kTwoColumns = "[columns]\r\nname\r\ncity\r\n";
const std::vector<Record> kTwo = {{"Ann", "Oslo"}, {"Bob", "Rome"}};
const std::string kMenu = "Total number of records: 2.";
const std::string kNumberPrompt = "Enter record number from 1 to 2: ";
const std::string kDisplayEnd = "x - back\n";
const std::string kQuestionEnd = "n - no";

// Longer than the burst behind a paste, whose keys count as pasted.
constexpr milliseconds kPersonsPause{400};

std::string pasted(std::string_view text) {
  return "\x1b[200~" + std::string(text) + "\x1b[201~";
}

// A terminal that passes bytes unchanged both ways, for the program run in
// the folder, in the locale when one is given.
PtyOptions exactTerminal(const TempDir& dir, const std::string& locale = "") {
  PtyOptions options = exactTerminalIn(dir.path(), "");
  if (!locale.empty()) {
    options.prefix = {"/usr/bin/env", "LC_ALL=" + locale};
  }
  return options;
}

// A folder with two records of two columns.
void writeTwoRecords(const TempDir& dir) {
  writeFileBytes(dir.file("Kestrelbook.cfg"), kTwoColumns);
  writeFileBytes(dir.file(kRecordFile), formatRecords(kTwo));
}

void answer(PtySession& session, std::string_view prompt, std::string_view typed) {
  ASSERT_TRUE(session.readUntil(prompt)) << "waiting for: " << prompt << "\n" << session.output();
  session.send(typed);
}

// Keys as terminals send them: xterm, the Linux console, tmux and screen.
const char* const kSpecialKeys[] = {
    "\x1b[4~",  "\x1b[3~",  "\x1b[1~",   "\x1b[2~",   "\x1b[H",    "\x1b[F",   "\x1bOH",
    "\x1bOF",   "\x1b[A",   "\x1b[B",    "\x1b[C",    "\x1b[D",    "\x1bOA",   "\x1bOD",
    "\x1b[5~",  "\x1b[6~",  "\x1bOP",    "\x1bOS",    "\x1b[[A",   "\x1b[15~", "\x1b[17~",
    "\x1b[21~", "\x1b[24~", "\x1b[1;5C", "\x1b[3;2~", "\x1b[1;2P", "\x1bO2P",
};

struct KeyScreen {
  const char* name;
  std::vector<std::pair<std::string, std::string>> way;  // prompts and what is typed there
  std::string shown;                                     // the screen's last text
  std::string leave;                                     // back to the menu and out
};

const KeyScreen kKeyScreens[] = {
    {"main menu", {}, kMenu, "x"},
    {"record display", {{kMenu, "2"}, {kNumberPrompt, "1\r"}}, kDisplayEnd, "xx"},
    {"delete-all question", {{kMenu, "4"}}, kQuestionEnd, "nx"},
};

// Every special key at every screen that reads keys, in one burst: each is
// one keystroke that nothing takes, so nothing is written before the key
// that leaves clears the screen, and no record is touched. The key that
// leaves is typed after a pause: bytes right behind a key no screen uses
// are that key's, as some terminals' keys are longer.
TEST(EndToEndKeys, SpecialKeysAreOneIgnoredKeystrokeEach) {
  std::string keys;
  for (const char* key : kSpecialKeys) {
    keys += key;
  }
  for (const KeyScreen& screen : kKeyScreens) {
    SCOPED_TRACE(screen.name);
    TempDir dir;
    writeTwoRecords(dir);
    PtySession session(exactTerminal(dir));
    for (const auto& [prompt, typed] : screen.way) {
      answer(session, prompt, typed);
    }
    ASSERT_TRUE(session.readUntil(screen.shown)) << session.output();
    const std::size_t mark = session.output().size();
    session.send(keys);
    std::this_thread::sleep_for(kPersonsPause);
    session.send(screen.leave);
    EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
    EXPECT_TRUE(session.output().substr(mark).starts_with(kClear)) << session.output().substr(mark);
    EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(kTwo));
    EXPECT_EQ(session.unreadInput(), 0u);
  }
}

// A lone Escape is the Escape key, which the menu ignores; a key typed
// after it is a key of its own. Escape and a key in one burst is Alt with
// the key (or some terminal's function key), which no menu takes.
TEST(EndToEndKeys, EscapeThenOneStillStartsANewRecord) {
  for (const bool apart : {false, true}) {
    SCOPED_TRACE(apart ? "typed apart" : "in one burst");
    TempDir dir;
    writeTwoRecords(dir);
    PtySession session(exactTerminal(dir));
    ASSERT_TRUE(session.readUntil(kMenu)) << session.output();
    session.send(apart ? "\x1b"
                       : "\x1b"
                         "1");
    std::this_thread::sleep_for(kPersonsPause);
    session.send("1");
    answer(session, kMargin + "name ", "Cy\r");
    answer(session, kMargin + "city ", "Nice\r");
    answer(session, "Total number of records: 3.", "x");
    EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
    EXPECT_EQ(readFileBytes(dir.file(kRecordFile)),
              formatRecords({kTwo[0], kTwo[1], {"Cy", "Nice"}}));
  }
}

// "Tony Hart, 4 York Road" pasted at the menu opens the delete-all question
// with its "4", but the "Y" of "York" is pasted and answers nothing; at the
// record display a pasted "4" deletes nothing, while a "4" pressed by hand
// after the paste still deletes.
TEST(EndToEndKeys, APasteNeverDeletes) {
  {
    SCOPED_TRACE("at the main menu");
    TempDir dir;
    writeTwoRecords(dir);
    PtySession session(exactTerminal(dir));
    answer(session, kMenu, pasted("Tony Hart, 4 York Road"));
    ASSERT_TRUE(session.readUntil(kQuestionEnd)) << session.output();
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(session.output().ends_with(kQuestionEnd)) << session.output();
    session.send("nx");
    EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
    EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(kTwo));
  }
  {
    SCOPED_TRACE("at the record display");
    TempDir dir;
    writeTwoRecords(dir);
    PtySession session(exactTerminal(dir));
    answer(session, kMenu, "2");
    answer(session, kNumberPrompt, "1\r");
    answer(session, kDisplayEnd, pasted("4 York Road, 4"));
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(session.output().ends_with(kDisplayEnd)) << session.output();
    EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(kTwo));
    session.send("4");
    answer(session, "Enter record number from 1 to 1: ", "\r");
    answer(session, "Total number of records: 1.", "x");
    EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
    EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords({kTwo[1]}));
  }
}

// A whole record pasted at the menu, its key and its lines, is stored as
// when it is typed ahead.
TEST(EndToEndKeys, ARecordPastedAtTheMenuIsStored) {
  TempDir dir;
  writeTwoRecords(dir);
  PtySession session(exactTerminal(dir));
  answer(session, kMenu, pasted("1Cy\rNice\r"));
  ASSERT_TRUE(session.readUntil("Total number of records: 3.")) << session.output();
  std::this_thread::sleep_for(kPersonsPause);  // a key right behind a paste is pasted
  session.send("x");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
  EXPECT_EQ(readFileBytes(dir.file(kRecordFile)),
            formatRecords({kTwo[0], kTwo[1], {"Cy", "Nice"}}));
}

// A line read byte by byte from a terminal (its echo off, as test drivers
// set it) stores no paste mark and keeps the paste state: a paste that began
// at the menu and ends inside a line leaves the keys typed after a pause
// typed, so the "y" typed by hand deletes all; one that begins inside a line
// and runs on into the menu leaves its keys pasted, so its "y" answers
// nothing.
TEST(EndToEndKeys, APasteThatEndsOrBeginsInsideALineKeepsItsState) {
  struct Case {
    const char* name;
    std::string typed;           // at the menu
    std::string afterPause;      // typed after a pause
    std::string atQuestion;      // at the delete-all question after it
    std::vector<Record> stored;  // once the program left; none: the file is gone
  };
  const std::vector<Record> three = {kTwo[0], kTwo[1], {"Cy", "Nice"}};
  const std::string key = "1";
  const Case cases[] = {
      {"paste ends in a line", pasted("1Cy"), "\rNice\r4", "y", {}},
      {"paste begins in a line", key + pasted("Cy\rNice\r4y"), "", "nx", three},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeTwoRecords(dir);
    PtySession session(exactTerminal(dir));
    answer(session, kMenu, c.typed);
    std::this_thread::sleep_for(kPersonsPause);
    session.send(c.afterPause);
    ASSERT_TRUE(session.readUntil(kQuestionEnd)) << session.output();
    std::this_thread::sleep_for(kPersonsPause);
    session.send(c.atQuestion);
    if (c.stored.empty()) {
      answer(session, "Database is empty.", "x");
    }
    EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
    if (c.stored.empty()) {
      EXPECT_FALSE(pathExists(dir.file(kRecordFile))) << "all deleted";
    } else {
      EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(c.stored));
    }
  }
}

// The terminal marks pastes while the program runs, not after it: however
// it ends, and while it is stopped.
TEST(EndToEndKeys, PasteMarksAreTakenBackHoweverTheProgramEnds) {
  struct Ending_ {
    const char* name;
    std::string typed;  // at the menu
    int signal;
    Ending ending;
  };
  const Ending_ endings[] = {
      {"the exit key", "x", 0, Ending::exited(0)},
      {"an error", "2", 0, Ending::exited(1)},
      {"SIGTERM", "", SIGTERM, Ending::signalled(SIGTERM)},
      {"SIGHUP", "", SIGHUP, Ending::signalled(SIGHUP)},
  };
  for (const Ending_& end : endings) {
    SCOPED_TRACE(end.name);
    TempDir dir;
    writeTwoRecords(dir);
    PtySession session(exactTerminal(dir));
    ASSERT_TRUE(session.readUntil(kMenu)) << session.output();
    ASSERT_TRUE(session.waitForPasteMarks(true));
    session.send(end.typed);
    if (end.typed == "2") {
      answer(session, kNumberPrompt, "99999999999\r");
    }
    if (end.signal != 0) {
      session.kill(end.signal);
    }
    EXPECT_EQ(session.waitForExit(), end.ending) << session.output();
    EXPECT_FALSE(session.pasteMarked());
  }
}

TEST(EndToEndKeys, PasteMarksAreOffWhileStoppedAndOnAgainAfterward) {
  TempDir dir;
  writeTwoRecords(dir);
  PtyOptions options = exactTerminal(dir);
  options.stoppable = true;
  PtySession session(options);
  ASSERT_TRUE(session.readUntil(kMenu)) << session.output();
  ASSERT_TRUE(session.waitForPasteMarks(true));
  session.kill(SIGTSTP);
  EXPECT_TRUE(session.waitForPasteMarks(false)) << "stopped with the marks on";
  ASSERT_TRUE(session.waitUntilStopped());
  session.kill(SIGCONT);
  EXPECT_TRUE(session.waitForPasteMarks(true)) << "continued without the marks";
  EXPECT_EQ(session.pasteMarksSet(), 2);
  session.send("x");
  EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
  EXPECT_FALSE(session.pasteMarked());
}

struct Dangerous {
  const char* name;
  std::string locale;
  std::string bytes;
  std::string shown;
};

const Dangerous kDangerous[] = {
    {"cursor move and position query", "C.UTF-8", "\x1b[40;1H\x1b[6n", "^[[40;1H^[[6n"},
    {"window title", "C.UTF-8", "\x1b]0;owned\x07", "^[]0;owned^G"},
    {"clipboard", "C.UTF-8", "\x1b]52;c;b3duZWQ=\x1b\\", "^[]52;c;b3duZWQ=^[\\"},
    {"screen cleared, backspace, delete", "C.UTF-8", "\x1b[2J\x08\x7f", "^[[2J^H^?"},
    {"C1 control sequence in UTF-8", "C.UTF-8",
     "\xC2\x9b"
     "6n",
     "M-^[6n"},
    {"C1 title and string end in UTF-8", "C.UTF-8",
     "\xC2\x9d"
     "0;t\xC2\x9c",
     "M-^]0;tM-^\\"},
    {"C1 in UTF-8, C locale", "C",
     "\xC2\x9b"
     "6n",
     "M-^[6n"},
    {"C1 bytes in ISO 8859-1", "en_US.iso88591",
     "\x9b"
     "6n\x1b]0;t\x07",
     "M-^[6n^[]0;t^G"},
    {"ESC [ in ISO 8859-1", "en_US.iso88591", "\x1b[6n", "^[[6n"},
    // A byte that begins no UTF-8 character would be hidden, or would take
    // the bytes after it, on a UTF-8 terminal: it shows in caret form.
    {"a lone lead byte in UTF-8", "C.UTF-8", "\xE9", "M-i"},
    {"a lone lead byte, C locale", "C", "\xE9", "M-i"},
    {"a character cut short in UTF-8", "C.UTF-8", "\xE2\x82", "M-bM-^B"},
    {"a lone lead byte is a letter in ISO 8859-1", "en_US.iso88591", "\xE9", "\xE9"},
};

// The bytes a terminal takes as controls that the output holds, but for the
// program's own screen clearing.
std::string controlsIn(std::string output) {
  for (std::size_t at = 0; (at = output.find(kClear, at)) != std::string::npos;) {
    output.erase(at, kClear.size());
  }
  std::string found;
  for (const char c : output) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\t') || (byte >= 0x7F && byte <= 0x9F)) {
      found.push_back(c);
    }
  }
  return found;
}

// Each sequence in a label (the title of the menu), a column name and a
// record's field (a label and a column name cannot hold "["), shown on a terminal: every byte of it
// is visible text; the files keep it, and output that is no terminal gets it as it is.
TEST(EndToEndKeys, ControlSequencesFromTheFilesAreShownNotObeyed) {
  for (const Dangerous& d : kDangerous) {
    SCOPED_TRACE(d.name);
    for (const bool toAFile : {false, true}) {
      SCOPED_TRACE(toAFile ? "output to a file" : "output to the terminal");
      TempDir dir;
      // A configuration line holding "[" begins a section: there a sequence
      // with "[" can only be in a record.
      const bool inConfig = d.bytes.find('[') == std::string::npos;
      const std::string config = inConfig ? "[labels]\r\ntitle Kestrel" + d.bytes +
                                                "book\r\n\r\n[columns]\r\nna" + d.bytes +
                                                "me\r\ncity\r\n"
                                          : kTwoColumns;
      const std::vector<Record> records = {{"An" + d.bytes + "n", "Oslo"}, kTwo[1]};
      writeFileBytes(dir.file("Kestrelbook.cfg"), config);
      writeFileBytes(dir.file(kRecordFile), formatRecords(records));
      PtyOptions options = exactTerminal(dir, d.locale);
      if (toAFile) {
        options.stdoutPath = dir.file("output.txt");
      }
      PtySession session(options);
      session.send("21\rxx");  // show the first record, back, out
      EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
      EXPECT_EQ(readFileBytes(dir.file(kRecordFile)), formatRecords(records));
      EXPECT_EQ(readFileBytes(dir.file("Kestrelbook.cfg")), config);
      const std::string output = toAFile ? readFileBytes(dir.file("output.txt")) : session.output();
      const std::string& form = toAFile ? d.bytes : d.shown;
      std::vector<std::string> texts = {"An" + form + "n"};
      if (inConfig) {
        texts.insert(texts.end(), {"Kestrel" + form + "book", "na" + form + "me"});
      }
      for (const std::string& text : texts) {
        EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
      }
      if (!toAFile) {
        EXPECT_EQ(controlsIn(output), "") << output;
      }
    }
  }
}

}  // namespace
}  // namespace kestrel
