#include "tools/csv_import.h"

#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "tools/csv_rows.h"
#include "tools/csv_scan.h"

namespace kestrel::csv {

namespace {

constexpr std::size_t kNone = std::string::npos;

// Where the last row that begins in text after searched begins, text
// beginning with a row and holding quotes quotes in all; kNone when no row
// is known to begin there. A CR at the text's end is no row's end yet: an
// LF may follow it.
std::size_t lastRowStart(std::string_view text, std::size_t searched, std::uint64_t quotes) {
  for (std::size_t at = text.size(); at > searched;) {
    const char c = text[--at];
    if (c == '"') {
      --quotes;  // now the quotes before at
    } else if ((c == '\n' || (c == '\r' && at + 1 < text.size())) && quotes % 2 == 0) {
      // A CR just before an LF was seen as that LF.
      return at + 1;
    }
  }
  return kNone;
}

// A size in bytes as the user reads it: whole gibibytes so named.
std::string sizeText(std::size_t bytes) {
  constexpr std::size_t kGiB = std::size_t{1} << 30;
  return bytes % kGiB == 0 ? std::to_string(bytes / kGiB) + " GiB"
                           : std::to_string(bytes) + " bytes";
}

}  // namespace

// The file read in order and cut at row starts: each span begins where a row
// does and ends where the next one begins, or at the file's end. The spans
// are taken one after the other, whichever thread takes each.
class CsvImport::Spans {
 public:
  Spans(ReadableFile& file, std::size_t spanBytes, std::size_t longestRow)
      : file_(file), spanBytes_(spanBytes), longestRow_(longestRow) {}

  // Sets span to the span numbered index once the one before it is taken;
  // empty after the file's end, or after a read failed. The last span
  // (last) takes all the file has left.
  void take(std::uint32_t index, bool last, RowBuffer& span) {
    std::unique_lock<std::mutex> lock(mutex_);
    turn_.wait(lock, [&] { return next_ == index || stopped_; });
    span.clear();
    if (!stopped_ && !failed_) {
      try {
        cut(last, span);
      } catch (...) {
        failed_ = true;
        ++next_;
        turn_.notify_all();
        throw;
      }
    }
    ++next_;
    turn_.notify_all();
  }

  // Lets every take that waits end, with an empty span.
  void stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    turn_.notify_all();
  }

 private:
  // Reads the rest of the row the last span left, and more, up to the last
  // row start that the bytes read show.
  // The span's memory is kept from one span to the next, and the bytes read
  // into it are never filled first.
  void cut(bool last, RowBuffer& span) {
    if (!rest_.empty()) {
      char* const begun = span.room(rest_.size());
      std::memcpy(begun, rest_.data(), rest_.size());
      span.madeUpTo(begun + rest_.size());
      rest_.clear();
    }
    std::size_t searched = 0;  // no row begins in the span after it and before this
    std::uint64_t quotes = 0;  // the quotes before searched
    for (;;) {
      char* const into = span.room(spanBytes_);
      std::size_t got = 0;
      if (const Status read = file_.readAt(offset_, into, spanBytes_, got); !read.ok()) {
        throw ReadError(read.description());
      }
      offset_ += got;
      span.madeUpTo(into + got);
      if (got < spanBytes_) {
        return;  // the file's end: the span holds its last rows
      }
      if (last) {
        continue;
      }
      const std::string_view text = span.bytes();
      const std::uint64_t all = quotes + countByte(text.substr(searched), '"');
      const std::size_t start = lastRowStart(text, searched, all);
      if (start != kNone) {
        rest_.assign(text.substr(start));
        span.madeUpTo(text.data() + start);
        return;
      }
      // A row longer than a span: its bytes up to a CR at the end are known.
      if (text.size() > longestRow_) {
        throw CsvError(
            1, "a row longer than " + sizeText(longestRow_) + ", the longest an import takes");
      }
      const std::size_t known = text.size() - 1;
      quotes += countByte(text.substr(searched, known - searched), '"');
      searched = known;
    }
  }

  ReadableFile& file_;
  const std::size_t spanBytes_;
  const std::size_t longestRow_;
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint32_t next_ = 0;    // the span taken next
  std::uint64_t offset_ = 0;  // the file's bytes read
  std::string rest_;          // the row begun at the last span's end
  bool stopped_ = false;
  bool failed_ = false;
};

CsvImport::CsvImport(ReadableFile& file, const std::vector<std::string>& columnNames,
                     const Dialect& dialect, std::size_t spanBytes, bool sideBySide,
                     std::size_t longestRow)
    : columnNames_(columnNames),
      dialect_(dialect),
      spans_(std::make_unique<Spans>(file, spanBytes, longestRow)),
      // Each span but the last reads a whole span's bytes or more, and the
      // last takes what a file that grew meanwhile has more. A pipe's size
      // is not known: its spans go on until one finds its end.
      lastSpan_(static_cast<std::uint32_t>(std::min<std::uint64_t>(
          file.identity().size == 0 ? std::numeric_limits<std::uint64_t>::max()
                                    : file.identity().size / spanBytes + 1,
          std::numeric_limits<std::uint32_t>::max() - 1))),
      pipeline_(sideBySide ? threadsFor(lastSpan_ + 1) : 1, lastSpan_ + 1,
                [this](std::uint32_t span, Part& part) { makePart(span, part); }) {}

CsvImport::~CsvImport() {
  // No worker may wait for a span that is never taken.
  spans_->stop();
}

void CsvImport::makePart(std::uint32_t span, Part& part) {
  if (!part.maker) {
    part.maker = std::make_unique<RecordMaker>(columnNames_, dialect_);
  }
  RecordMaker& maker = *part.maker;
  maker.restart(span == 0);
  part.failure = nullptr;
  part.lineEnds = 0;
  try {
    spans_->take(span, span == lastSpan_, part.bytes);
    maker.read(part.bytes.bytes());
    // Any other span ends where a row begins, where the end changes nothing.
    maker.finish();
    part.lineEnds = maker.line() - 1;
  } catch (...) {
    part.failure = std::current_exception();
  }
}

bool CsvImport::next(std::string_view& lines) {
  Part* part = pipeline_.next();
  if (part == nullptr) {
    return false;
  }
  if (part->failure) {
    try {
      std::rethrow_exception(part->failure);
    } catch (const CsvError& error) {
      const std::uint64_t line = linesBefore_ + error.line();
      throw CsvError(static_cast<std::uint32_t>(line), error.what(), error.field());
    }
  }
  if (part->bytes.bytes().empty()) {
    return false;  // no byte was left for the span: the file had ended
  }
  linesBefore_ += part->lineEnds;
  records_ += part->maker->records();
  lines = part->maker->made();
  return true;
}

}  // namespace kestrel::csv
