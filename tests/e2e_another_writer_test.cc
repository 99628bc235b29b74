// The real program while another program writes its files, and the system
// calls that make its saves durable.
//
// cp rewrites the record file in place while the program waits at its main
// menu: the program shows the book it loaded, saves that book with the new
// record and keeps cp's version beside it. A save traced by strace makes each
// new file durable before its rename and the folder after it: with the
// system's syncs made to do nothing (a preloaded library, say), this fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "store/record_file.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"
#include "testing/traced_program.h"

namespace kestrel {
namespace {

const std::string kRecordFile = "dBase/Kestrelbook.txt";
const std::string kConfig = "[columns]\r\nname\r\ncity\r\n";

// A book of n records, "name i" living in "city i", or in "prefix i".
std::vector<Record> cityBook(int n, const std::string& city = "city ") {
  std::vector<Record> records;
  for (int i = 1; i <= n; ++i) {
    records.push_back({"name " + std::to_string(i), city + std::to_string(i)});
  }
  return records;
}

int shell(const std::string& command) {
  return std::system(command.c_str());
}

TEST(EndToEndAnotherWriter, CpOverTheBookWhileItWaitsLosesNothing) {
  struct Case {
    const char* name;
    std::string backup;  // what cp copies over the record file; "" stands for ": >"
  };
  const Case cases[] = {
      {"truncated by a redirect", ""},
      {"a shorter backup", formatRecords(cityBook(1000, "old "))},
      {"a backup of the same length", formatRecords(cityBook(3000, "zzz "))},
      {"a longer backup", formatRecords(cityBook(4000, "zzz "))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFileBytes(dir.file("Kestrelbook.cfg"), kConfig);
    writeFileBytes(dir.file(kRecordFile), formatRecords(cityBook(3000)));
    writeFileBytes(dir.file("backup.txt"), c.backup);
    writeFileBytes(dir.file("input.txt"), "2000\r\nCy\r\nNice\r\n");
    PtySession session(exactTerminalIn(dir.path(), dir.file("input.txt")));
    ASSERT_TRUE(session.readUntil("Total number of records: 3000.")) << session.output();
    const std::string target = dir.file(kRecordFile);
    ASSERT_EQ(shell(c.backup.empty() ? ": > '" + target + "'"
                                     : "cp '" + dir.file("backup.txt") + "' '" + target + "'"),
              0);
    session.send("2");
    ASSERT_TRUE(session.readUntil("city 2000")) << session.output();
    session.send("x1");
    ASSERT_TRUE(session.readUntil("Total number of records: 3001.")) << session.output();
    session.send("x");
    EXPECT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();

    std::vector<Record> expected = cityBook(3000);
    expected.push_back({"Cy", "Nice"});
    EXPECT_EQ(readFileBytes(target), formatRecords(expected));
    EXPECT_EQ(readFileBytes(target + ".other-version-1"), c.backup);
    EXPECT_NE(session.output().find("Another program changed " + kRecordFile +
                                    " while Kestrelbook ran; its version is kept in " +
                                    kRecordFile + ".other-version-1\n"),
              std::string::npos);
    EXPECT_EQ(session.output().find("zzz"), std::string::npos);
  }
}

// The calls of a traced run that make files durable or put them in place,
// each with the paths of its arguments, as strace -y writes them.
std::vector<std::string> tracedCalls(const std::string& log) {
  std::ifstream in(log);
  std::vector<std::string> calls;
  for (std::string line; std::getline(in, line);) {
    if (line.find(" = 0") != std::string::npos) {
      calls.push_back(line);
    }
  }
  return calls;
}

// Where the first call matching the pattern stands from the given place on; the
// calls' count when none does.
std::size_t findCall(const std::vector<std::string>& calls, const std::string& pattern,
                     std::size_t from = 0) {
  const std::regex wanted(pattern);
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (std::regex_search(calls[i], wanted)) {
      return i;
    }
  }
  return calls.size();
}

TEST(EndToEndSyncs, EachSaveSyncsItsFileBeforeTheRenameAndItsFolderAfter) {
  if (!straceWorks()) {
    GTEST_SKIP() << "strace is missing or may not trace here";
  }
  TempDir dir;
  writeFileBytes(dir.file(kRecordFile), formatRecords(cityBook(2)));
  writeFileBytes(dir.file("input.txt"), "Cy\r\nNice\r\n");
  PtyOptions options = exactTerminalIn(dir.path(), dir.file("input.txt"));
  const std::string log = dir.file("trace.log");
  options.prefix =
      underStrace({"-y", "-o", log, "-e", "trace=fsync,fdatasync,rename,renameat,renameat2"});
  {
    PtySession session(options);
    // The first start writes the configuration; an insert saves the records.
    ASSERT_TRUE(session.readUntil("Total number of records: 2.")) << session.output();
    session.send("1");
    ASSERT_TRUE(session.readUntil("Total number of records: 3.")) << session.output();
    session.send("x");
    ASSERT_EQ(session.waitForExit(), Ending::exited(0)) << session.output();
  }
  const std::vector<std::string> calls = tracedCalls(log);
  std::ostringstream all;
  for (const std::string& call : calls) {
    all << call << "\n";
  }
  SCOPED_TRACE("the traced calls:\n" + all.str());
  for (const std::string file : {"Kestrelbook\\.cfg", "dBase/Kestrelbook\\.txt"}) {
    SCOPED_TRACE(file);
    const std::string temporary = file + "\\.new-[0-9]+-[0-9]+";
    const std::size_t synced =
        findCall(calls, "^[0-9]+ +f(data)?sync\\([0-9]+<[^>]*/" + temporary + ">\\)");
    const std::size_t renamed =
        findCall(calls, "rename(at2?)?\\(.*\"" + temporary + "\".*\"" + file + "\"", synced);
    const std::string folder = file.starts_with("dBase") ? "/dBase" : "";
    const std::size_t folderSynced =
        findCall(calls, "f(data)?sync\\([0-9]+<" + dir.path() + folder + ">\\)", renamed);
    EXPECT_LT(synced, calls.size()) << "the new file was never synced";
    EXPECT_LT(renamed, calls.size()) << "no rename after the new file's sync";
    EXPECT_LT(folderSynced, calls.size()) << "no sync of the folder after the rename";
  }
}

}  // namespace
}  // namespace kestrel
