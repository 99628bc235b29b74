/*
 * Measures the CSV tool against shell anchors that copy the same bytes: a crash-safe export to a
 * file, an export to a pipe, and an import into a folder without records, each timed as a child
 * process with its peak resident memory. measureCsv first exports book.csv, which every later
 * import reads, repeats each row runs times and keeps medians; it also times the import's reading
 * in this process with its spans side by side and on one thread, and can compare the round trip
 * with cmp. printCsvReport turns the results into tables and returns each target missed.
 */
#include "bench/csv_runs.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "bench/report.h"
#include "platform/file_system.h"
#include "tools/csv_import.h"

namespace kestrel::bench {

namespace {

namespace fs = std::filesystem;

// A command's wall-clock time, and its peak resident memory.
struct Timed {
  double seconds = 0;
  std::uint64_t peakBytes = 0;
};

std::runtime_error systemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// Runs the command in folder, its standard output to a pipe that is read to
// the end, and times it until it has ended; throws when it fails.
Timed run(const std::vector<std::string>& command, const fs::path& folder) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    throw systemError("cannot make a pipe");
  }
  std::vector<char*> argv;
  for (const std::string& word : command) {
    // execv takes non-const pointers; the strings of command outlive the exec, as the parent keeps
    // them until wait4 returns.
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  // The clock starts before fork, so the cost of starting the child counts in the time.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    // Only the child changes folder; a failed chdir or exec ends it with status 127, which the
    // status check below turns into a throw.
    if (chdir(folder.c_str()) == 0) {
      execv(argv[0], argv.data());
    }
    _exit(127);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    throw systemError("cannot fork");
  }
  static char buffer[1 << 16];
  // The output is read and dropped until its end, so the child never blocks on a full pipe; errno
  // is cleared after each read so that only a read just interrupted keeps the loop going.
  while (read(out[0], buffer, sizeof buffer) > 0 || errno == EINTR) {
    errno = 0;
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  Timed timed;
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // ru_maxrss counts kilobytes on Linux, so 512,000 becomes 524,288,000 bytes.
  timed.peakBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  // A signal or any nonzero status is a failure; the message names the command's last word, the
  // script for shell() or the file for the tool.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("failed: " + command.back());
  }
  return timed;
}

// Through /bin/sh -c, so the anchors' redirections and && chains work.
Timed shell(const std::string& script, const fs::path& folder) {
  return run({"/bin/sh", "-c", script}, folder);
}

// Makes folder a working folder without records, with the book's configuration.
void emptyFolder(const fs::path& folder, const fs::path& book) {
  fs::remove_all(folder);
  fs::create_directories(folder / "dBase");
  // The copied configuration makes into a folder the tool accepts, with the book's columns but no
  // record file.
  fs::copy_file(book / "Kestrelbook.cfg", folder / "Kestrelbook.cfg");
}

// The targets hold from a million records on: each row within twice its
// anchor, the tool's memory within 1.15 times the record file. The export to
// a pipe reads the record file twice, the rows' width first, against cat's one
// copy: within 3.5 times cat at a million records, 1.5 times over 4 GiB.
constexpr std::uint32_t kJudgedFrom = 1000000;
// Limits on the ratio of the tool to its anchor, or of peak memory to the record file's size.
constexpr double kMostTime = 2;
constexpr double kMostPipeTime = 3.5;
constexpr double kMostPipeTimeOver4GiB = 1.5;
constexpr double kMostMemory = 1.15;

std::string upTo(double target) {
  char text[32];
  // With %.3g a target of 3.5 prints as "≤ 3.5 ×" and 1.15 as "≤ 1.15 ×".
  std::snprintf(text, sizeof text, "≤ %.3g ×", target);
  return text;
}

// How long the import takes to read the CSV and make its records, without
// writing them, its spans side by side or all on this thread.
double importedIn(const fs::path& csv, bool sideBySide) {
  std::unique_ptr<ReadableFile> file;
  if (!systemFileSystem().openForReading(csv.string(), file).ok()) {
    throw std::runtime_error("cannot read " + csv.string());
  }
  // The clock starts after the file is opened, and the empty loop pulls every row, so only reading
  // and making records is timed.
  const auto start = std::chrono::steady_clock::now();
  csv::CsvImport rows(*file, {}, csv::Dialect{}, csv::CsvImport::kSpanBytes, sideBySide);
  for (std::string_view lines; rows.next(lines);) {
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

CsvResult measureCsv(const fs::path& folder, const fs::path& scratch, std::uint32_t runs,
                     std::uint32_t records, bool checkRoundTrip) {
  const std::string tool = KESTRELBOOK_CSV_PROGRAM;
  const fs::path recordFile = folder / "dBase" / "Kestrelbook.txt";
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const fs::path csv = scratch / "book.csv";
  const fs::path into = scratch / "into";
  CsvResult result;
  result.records = records;
  result.recordFileBytes = fs::file_size(recordFile);
  // This first export writes book.csv, which each import row, its anchor and importedIn read
  // later.
  run({tool, "export", csv.string()}, folder);
  result.csvBytes = fs::file_size(csv);

  // What the tool writes goes to scratch, as the anchors' copies do.
  const std::string out = (scratch / "out.csv").string();
  const std::string copy = (scratch / "out.tmp").string();
  // The slots pair each tool time with its anchor: 0 and 1 the export to a file, 2 and 3 to a
  // pipe, 4 and 5 the import, as the medians at the end read them.
  std::vector<double> times[6];
  for (std::uint32_t i = 0; i < runs; ++i) {
    // Nothing written before is left for the disk to write meanwhile.
    fs::remove(out);
    ::sync();
    // Each file row starts after out is removed and sync, so neither the anchor nor the tool waits
    // on writes left over from the run before.
    times[1].push_back(shell("cat dBase/Kestrelbook.txt > " + copy + " && sync " + copy +
                                 " && mv " + copy + " " + out + " && sync " + scratch.string(),
                             folder)
                           .seconds);
    fs::remove(out);
    ::sync();
    const Timed toFile = run({tool, "export", out}, folder);
    times[0].push_back(toFile.seconds);
    fs::remove(out);

    times[3].push_back(shell("cat dBase/Kestrelbook.txt", folder).seconds);
    const Timed toPipe = run({tool, "export"}, folder);
    times[2].push_back(toPipe.seconds);
    // The largest peak over both exports and every run.
    result.exportPeakBytes = std::max({result.exportPeakBytes, toFile.peakBytes, toPipe.peakBytes});

    // A fresh folder before the anchor and again before the tool, so each starts without a record
    // file.
    emptyFolder(into, folder);
    ::sync();
    times[5].push_back(
        shell("cat " + csv.string() +
                  " > dBase/Kestrelbook.txt.tmp && sync dBase/Kestrelbook.txt.tmp && "
                  "mv dBase/Kestrelbook.txt.tmp dBase/Kestrelbook.txt && sync dBase",
              into)
            .seconds);
    emptyFolder(into, folder);
    ::sync();
    const Timed imported = run({tool, "import", csv.string()}, into);
    times[4].push_back(imported.seconds);
    result.importPeakBytes = std::max(result.importPeakBytes, imported.peakBytes);
  }
  std::vector<double> spans[2];
  // In turn, so that a slow spell of the machine falls on both.
  for (std::uint32_t i = 0; i < std::max<std::uint32_t>(runs, 5); ++i) {
    spans[0].push_back(importedIn(csv, true));
    spans[1].push_back(importedIn(csv, false));
  }
  result.importSpans = median(spans[0]);
  result.importSpansOnOneThread = median(spans[1]);
  if (checkRoundTrip) {
    result.roundTripChecked = true;
    try {
      // cmp -s prints nothing and exits 1 on a difference, which run() throws for; the folder
      // compared is the one the last import wrote.
      run({"/usr/bin/cmp", "-s", recordFile.string(),
           (into / "dBase" / "Kestrelbook.txt").string()},
          ".");
      result.roundTripSame = true;
    } catch (const std::runtime_error&) {
      result.roundTripSame = false;  // cmp found a difference
    }
  }
  fs::remove_all(scratch);
  // Medians, so that one slow run does not move a row.
  result.exportFile = median(times[0]);
  result.exportFileAnchor = median(times[1]);
  result.exportPipe = median(times[2]);
  result.exportPipeAnchor = median(times[3]);
  result.import = median(times[4]);
  result.importAnchor = median(times[5]);
  return result;
}

std::vector<std::string> printCsvReport(std::ostream& out, const std::vector<CsvResult>& results) {
  std::vector<std::string> misses;
  for (const CsvResult& result : results) {
    // Books under a million records print without the target column and add no misses.
    const bool judged = result.records >= kJudgedFrom;
    out << "\n"
        << withThousands(result.records) << " records, kestrelbook-csv, record file "
        << megabytes(result.recordFileBytes) << ", CSV " << megabytes(result.csvBytes) << ":\n\n"
        << "| operation | kestrelbook-csv | anchor (same run) | anchor time | ratio |"
        << (judged ? " target |" : "") << "\n|---|---|---|---|---|" << (judged ? "---|" : "")
        << "\n";
    // Writes one row and, for a judged book, records a miss when the ratio passes its target.
    const auto row = [&](const std::string& name, const std::string& tool,
                         const std::string& anchor, const std::string& anchorValue, double ratio,
                         double target) {
      out << "| " << name << " | " << tool << " | " << anchor << " | " << anchorValue << " | "
          << times(ratio) << " |";
      if (judged) {
        out << " " << upTo(target) << " |";
        if (ratio > target) {
          misses.push_back(withThousands(result.records) + ", kestrelbook-csv: " + name + " " +
                           times(ratio) + " (" + upTo(target) + ")");
        }
      }
      out << "\n";
    };
    row("export FILE, crash-safe", duration(result.exportFile),
        "`cat f > t && sync t && mv t FILE && sync dir`", duration(result.exportFileAnchor),
        result.exportFile / result.exportFileAnchor, kMostTime);
    row("export to standard output, a pipe", duration(result.exportPipe), "`cat f`, the same pipe",
        duration(result.exportPipeAnchor), result.exportPipe / result.exportPipeAnchor,
        result.recordFileBytes > (std::uint64_t{4} << 30) ? kMostPipeTimeOver4GiB : kMostPipeTime);
    row("import into a folder without records", duration(result.import),
        "`cat csv > t && sync t && mv t f && sync dir`", duration(result.importAnchor),
        result.import / result.importAnchor, kMostTime);
    const auto bytes = static_cast<double>(result.recordFileBytes);
    row("export, peak resident memory", megabytes(result.exportPeakBytes), "the record file",
        megabytes(result.recordFileBytes), static_cast<double>(result.exportPeakBytes) / bytes,
        kMostMemory);
    row("import, peak resident memory", megabytes(result.importPeakBytes), "the record file",
        megabytes(result.recordFileBytes), static_cast<double>(result.importPeakBytes) / bytes,
        kMostMemory);
    // Positive when the spans side by side are faster; as a share of the import row, 0.3 s saved
    // of a 2.0 s import prints 15 %.
    const double saves = result.importSpansOnOneThread - result.importSpans;
    out << "\nThe import's spans read side by side (its reading and making of records, in\n"
        << "this process): " << duration(result.importSpans) << ", against "
        << duration(result.importSpansOnOneThread) << " on one thread; "
        << (saves < 0 ? "costs " : "saves ") << duration(std::abs(saves)) << ", "
        << static_cast<int>(std::lround(100 * std::abs(saves) / result.import))
        << " % of the import row.\n";
    if (result.roundTripChecked) {
      out << "\nThe import of the export " << (result.roundTripSame ? "is" : "is NOT")
          << " the record file, byte for byte.\n";
      if (!result.roundTripSame) {
        misses.push_back(withThousands(result.records) +
                         ", kestrelbook-csv: the round trip differs");
      }
    }
  }
  // Empty when every judged row met its target and every checked round trip matched.
  return misses;
}

}  // namespace kestrel::bench
