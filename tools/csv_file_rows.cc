#include "tools/csv_file_rows.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/fatal_error.h"
#include "base/side_by_side.h"
#include "tools/csv.h"
#include "tools/csv_pipeline.h"
#include "tools/csv_rows.h"

namespace kestrel::csv {

namespace {

// The bytes of the file a chunk owns records in.
constexpr std::uint64_t kChunkBytes = std::uint64_t{1} << 20;
// How much a chunk reads past its end at first, for its last record's end.
constexpr std::size_t kReadOn = std::size_t{64} << 10;

// The records a chunk owns, read from the file.
class Chunk {
 public:
  // Reads the chunk into bytes, which keeps its memory for the next chunk.
  Chunk(ReadableFile& file, std::uint64_t chunk, RowBuffer& bytes)
      : file_(file), size_(file.identity().size), bytes_(bytes) {
    first_ = chunk * kChunkBytes;
    last_ = std::min(size_, first_ + kChunkBytes);
    // A separator line that ends in the chunk may begin four bytes before
    // it, and the byte before that tells whether it begins a line.
    from_ = first_ >= 5 ? first_ - 5 : 0;
    bytes_.clear();
    readUpTo(std::min(size_, last_ + kReadOn));
  }

  // The lines of the records the chunk owns, each closed by its separator
  // line unless lastUnended says that the last goes on to the file's end.
  std::string_view lines(bool& lastUnended) {
    lastUnended = false;
    const std::size_t begin = first_ == 0 ? 0 : recordStartFrom(first_);
    if (begin == kNone) {
      return {};  // a record that began before the chunk goes on past it
    }
    const std::size_t end = recordStartFrom(last_);
    if (end != kNone) {
      return text().substr(begin, end - begin);
    }
    // The file's last records: the lines after its last separator line form
    // one more record unless they are all empty; a last line that is the
    // separator without a line end ends a record too.
    std::size_t tail = begin;
    for (std::size_t at = begin; (at = nextRecordStart(at)) != kNone;) {
      tail = at;
    }
    std::string_view text = this->text().substr(begin);
    std::string_view rest = text.substr(tail - begin);
    constexpr std::string_view kSeparator = "\xC2\xAD";
    const std::size_t lastLine = rest.find_last_of("\r\n");
    const std::string_view last = rest.substr(lastLine == rest.npos ? 0 : lastLine + 1);
    if (last == kSeparator) {  // it begins a line: rest begins with a record
      lastUnended = true;
      return text.substr(0, text.size() - kSeparator.size());
    }
    if (rest.find_first_not_of("\r\n") == rest.npos) {
      return text.substr(0, tail - begin);
    }
    lastUnended = true;
    return text;
  }

 private:
  static constexpr std::size_t kNone = std::string::npos;

  std::string_view text() const { return bytes_.bytes(); }

  // Reads the file's bytes from from_ up to end.
  void readUpTo(std::uint64_t end) {
    const std::size_t had = text().size();
    const auto wanted = static_cast<std::size_t>(end - from_);
    if (wanted <= had) {
      return;
    }
    char* const into = bytes_.room(wanted - had);
    std::size_t got = 0;
    if (!file_.readAt(from_ + had, into, wanted - had, got).ok()) {
      throw FatalError("unable to read from stream");
    }
    bytes_.madeUpTo(into + got);
    if (got < wanted - had) {
      size_ = from_ + text().size();  // a file cut short ends there
    }
  }

  // Where in bytes_ the first record that begins at the file's offset at or
  // after it begins, reading on as need be; kNone when none does.
  std::size_t recordStartFrom(std::uint64_t offset) {
    if (offset >= size_) {
      return kNone;
    }
    const auto at = static_cast<std::size_t>(offset - from_);
    // A separator line that ends at offset or after begins up to 4 bytes before it.
    for (std::size_t start = at > 4 ? at - 4 : 0;;) {
      const std::size_t found = nextRecordStart(start);
      if (found != kNone && found >= at) {
        return found;
      }
      if (found != kNone) {
        start = found;
        continue;
      }
      if (from_ + text().size() >= size_) {
        return kNone;
      }
      readUpTo(std::min(size_, from_ + 2 * text().size()));
    }
  }

  // Where the first record after start begins: just after the first
  // separator line that begins a line after start; kNone when bytes_ holds
  // none whole.
  std::size_t nextRecordStart(std::size_t start) const {
    const std::string_view bytes = text();
    for (std::size_t at = start; at < bytes.size(); ++at) {
      const void* found = std::memchr(bytes.data() + at, '\xC2', bytes.size() - at);
      if (found == nullptr) {
        return kNone;
      }
      at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
      // Before the bytes read, only the file's start is known to begin a line.
      const bool lineStart = at == 0 ? from_ == 0 : bytes[at - 1] == '\n';
      const std::size_t length = separatorAt(bytes.data() + at, bytes.size() - at);
      if (lineStart && length > 0) {
        return at + length;
      }
    }
    return kNone;
  }

  ReadableFile& file_;
  std::uint64_t size_;
  std::uint64_t first_;
  std::uint64_t last_;
  std::uint64_t from_;  // the file's offset of the first byte read
  RowBuffer& bytes_;
};

std::uint64_t chunksOf(ReadableFile& file) {
  return std::max<std::uint64_t>(1, (file.identity().size + kChunkBytes - 1) / kChunkBytes);
}

// The most lines of a record among lines, a record file's; throws
// NotPlainFile for a CR of its own.
std::size_t widestRecord(std::string_view lines, bool lastUnended) {
  const CsvStops lineEnds('\n');
  std::size_t widest = 0;
  std::size_t count = 0;
  std::size_t lineStart = 0;
  for (std::size_t base = 0; base < lines.size(); base += 64) {
    std::uint64_t bits = 0;
    if (lines.size() >= kBlockBytes) {
      bits = lineEnds.stopBits(lines, base);
    } else {
      for (std::size_t i = base; i < lines.size(); ++i) {
        bits |= std::uint64_t{lines[i] == '\r' || lines[i] == '\n'} << (i - base);
      }
    }
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(bits));
      if (lines[at] == '\r') {
        if (at + 1 == lines.size() || lines[at + 1] != '\n') {
          throw NotPlainFile();
        }
        continue;
      }
      if (lines[at] != '\n') {
        continue;  // a quote, which is text here
      }
      if (separatorAt(lines.data() + lineStart, lines.size() - lineStart) == at + 1 - lineStart) {
        widest = std::max(widest, count);
        count = 0;
      } else {
        ++count;
      }
      lineStart = at + 1;
    }
  }
  if (lastUnended) {
    widest = std::max(widest, count + (lineStart < lines.size() ? 1 : 0));
  }
  return widest;
}

}  // namespace

std::size_t fileRowWidth(ReadableFile& file) {
  const std::uint64_t chunks = chunksOf(file);
  const std::size_t parts = std::min<std::uint64_t>(threadsFor(chunks), chunks);
  std::vector<std::size_t> widths(parts, 0);
  sideBySide(parts, [&](std::size_t part) {
    std::size_t widest = 0;
    RowBuffer bytes;
    for (std::uint64_t chunk = part; chunk < chunks; chunk += parts) {
      Chunk text(file, chunk, bytes);
      bool lastUnended = false;
      const std::string_view lines = text.lines(lastUnended);
      widest = std::max(widest, widestRecord(lines, lastUnended));
    }
    widths[part] = widest;
  });
  return *std::max_element(widths.begin(), widths.end());
}

bool writeFileRows(ReadableFile& file, std::size_t width, char delimiter,
                   const std::function<bool(std::string_view rows)>& write) {
  const std::uint64_t chunks = chunksOf(file);
  const CsvStops stops(delimiter);
  const auto chunkRows = [&](std::uint32_t chunk, RowBuffer& out) {
    out.clear();
    thread_local RowBuffer bytes;  // each worker's own, kept from chunk to chunk
    Chunk text(file, chunk, bytes);
    bool lastUnended = false;
    const std::string_view lines = text.lines(lastUnended);
    // Quotes at most double a field's bytes and add two; a row of no
    // fields takes a separator line's four bytes to pad to width.
    char* const at =
        out.room(3 * lines.size() + (lines.size() / 3 + 1) * (width + 8) + 2 * kBlockBytes);
    std::size_t widest = 0;
    out.madeUpTo(
        writeSpanRows(lines, SpanRows{width, delimiter, lastUnended, true}, stops, at, widest));
    if (widest > width) {
      throw WiderRecord();
    }
  };
  RowPipeline pipeline(threadsFor(chunks), static_cast<std::uint32_t>(chunks), chunkRows);
  return pipeline.run(write);
}

}  // namespace kestrel::csv
