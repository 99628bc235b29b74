#include "tools/csv_file_rows.h"

#include <algorithm>
#include <bit>
#include <string>

#include "base/byte_blocks.h"
#include "base/side_by_side.h"
#include "store/record_grammar.h"
#include "tools/csv.h"
#include "tools/csv_pipeline.h"
#include "tools/csv_progress.h"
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

  // The bytes of the file the chunk owns records in.
  std::uint64_t owned() const { return last_ - first_; }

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
    // The file's last records, by the grammar, the bytes read reaching the
    // file's end: the lines after its last separator line form one more
    // record unless they are all empty. A separator line without a line end,
    // last in the file, is left out: the last record ends at the lines' end.
    const std::string_view text = this->text();
    SeparatorLine last;
    for (SeparatorLine line = findSeparatorLine(text, begin); line.found();
         line = findSeparatorLine(text, line.end)) {
      last = line;
    }
    const std::size_t tail = last.found() ? last.end : begin;
    if (last.found() && last.end == last.begin + kRecordSeparator.size()) {
      lastUnended = true;
      return text.substr(begin, last.begin - begin);
    }
    if (text.find_first_not_of("\r\n", tail) == std::string_view::npos) {
      return text.substr(begin, tail - begin);
    }
    lastUnended = true;
    return text.substr(begin);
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
    if (const Status read = file_.readAt(from_ + had, into, wanted - had, got); !read.ok()) {
      throw ReadError(read.description());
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
  // separator line from start on, with its line end (the file's last line,
  // a separator without one, is the last record's end, which lines() finds);
  // kNone when bytes_ holds none whole.
  std::size_t nextRecordStart(std::size_t start) const {
    // Before the bytes read, only the file's start is known to begin a line.
    return findSeparatorLine(text(), std::max<std::size_t>(start, from_ > 0 ? 1 : 0), true).end;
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

// The most lines of a record among lines, a record file's, sixteen bytes at
// a time: the line feeds are counted in the lanes of a block, and only a
// block where a separator line begins (a byte C2 just after a line feed) is
// looked at byte by byte. Throws NotPlainFile for a CR of its own, found by
// the CRs that are not followed by a line feed.
std::size_t widestRecord(std::string_view lines, bool lastUnended) {
  const char* const text = lines.data();
  const std::size_t size = lines.size();
  const Block lineFeed = splat('\n');
  const Block cr = splat('\r');
  const Block first = splat(kSeparatorLead);
  std::size_t widest = 0;
  std::ptrdiff_t count = 0;  // the lines of the record so far, less its separator's own
  std::size_t returns = 0;   // CRs, and CRs before a line feed
  std::size_t crLf = 0;
  Block lanes = {};
  Block returnLanes = {};
  Block crLfLanes = {};
  int laneBlocks = 0;  // the blocks counted in the lanes
  const auto flush = [&] {
    count += static_cast<std::ptrdiff_t>(laneSum(lanes));
    returns += laneSum(returnLanes);
    crLf += laneSum(crLfLanes);
    lanes = returnLanes = crLfLanes = Block{};
    laneBlocks = 0;
  };
  // Blocks while a block and a byte after it can be read, so that each CR's
  // next byte is at hand; the first one's byte before is a line's end.
  std::size_t at = 0;
  Block before = lineFeed;
  for (; at + kBlockBytes < size; at += kBlockBytes) {
    const Block bytes = loadBlock(text + at);
    const Block next = loadBlock(text + at + 1);
    if (at > 0) {
      before = loadBlock(text + at - 1);
    }
    const auto feeds = (Block)(bytes == lineFeed);
    const auto crs = (Block)(bytes == cr);
    lanes -= feeds;
    returnLanes -= crs;
    crLfLanes -= (Block)(crs & (Block)(next == lineFeed));
    const unsigned starts =
        laneBits((Block)((Block)(bytes == first) & (Block)(before == lineFeed)));
    if (starts != 0) {
      // The lanes hold this block's line feeds too: they are counted apart.
      lanes += feeds;
      flush();
      unsigned feedBits = laneBits(feeds);
      for (unsigned candidates = starts; candidates != 0; candidates &= candidates - 1) {
        const auto bit = static_cast<std::size_t>(std::countr_zero(candidates));
        if (separatorAt(text + at + bit, size - at - bit) == 0) {
          continue;
        }
        const unsigned below = (1u << bit) - 1;
        count += std::popcount(feedBits & below);
        widest = std::max(widest, static_cast<std::size_t>(std::max<std::ptrdiff_t>(count, 0)));
        count = -1;  // the separator line's own line feed, in this block or the next
        feedBits &= ~below;
      }
      count += std::popcount(feedBits);
    } else if (++laneBlocks == 255) {
      flush();
    }
  }
  flush();
  // The last bytes one at a time.
  for (; at < size; ++at) {
    if (text[at] == '\r') {
      ++returns;
      crLf += at + 1 < size && text[at + 1] == '\n' ? 1 : 0;
    } else if (text[at] == '\n') {
      ++count;
    } else if ((at == 0 || text[at - 1] == '\n') && separatorAt(text + at, size - at) > 0) {
      widest = std::max(widest, static_cast<std::size_t>(std::max<std::ptrdiff_t>(count, 0)));
      count = -1;
    }
  }
  if (returns != crLf) {
    throw NotPlainFile();
  }
  if (lastUnended) {
    // The last line may lack its line end.
    const bool unended = size > 0 && lines.back() != '\n';
    widest = std::max(widest, static_cast<std::size_t>(count + (unended ? 1 : 0)));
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
                   const std::function<bool(std::string_view rows)>& write, Progress* progress) {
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
    std::uint64_t records = 0;
    out.madeUpTo(writeSpanRows(lines, SpanRows{width, delimiter, lastUnended, true}, stops, at,
                               widest, records));
    if (widest > width) {
      throw WiderRecord();
    }
    if (progress != nullptr) {
      progress->bytes.fetch_add(text.owned(), std::memory_order_relaxed);
      progress->records.fetch_add(records, std::memory_order_relaxed);
    }
  };
  RowPipeline pipeline(threadsFor(chunks), static_cast<std::uint32_t>(chunks), chunkRows);
  return pipeline.run(write);
}

}  // namespace kestrel::csv
