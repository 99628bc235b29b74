#include "tools/csv_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/side_by_side.h"
#include "store/record_grammar.h"
#include "tools/csv.h"
#include "tools/csv_pipeline.h"
#include "tools/csv_progress.h"
#include "tools/csv_scan.h"

namespace kestrel::csv {

namespace {

// The records of a chunk: some 300 kB of rows for records of 80 bytes.
constexpr std::uint32_t kChunkRecords = 4096;

// Writes the field text at out quoted, its quotes doubled; returns the end.
char* writeQuoted(std::string_view text, char* out) {
  *out++ = '"';
  for (const char c : text) {
    if (c == '"') {
      *out++ = '"';
    }
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

}  // namespace

std::size_t separatorAt(const char* text, std::size_t left) {
  return separatorLineAt(std::string_view(text, left));
}

char* writeSpanRows(std::string_view lines, const SpanRows& rows, const CsvStops& stops, char* out,
                    std::size_t& widest, std::uint64_t& records) {
  const std::size_t width = rows.width;
  const char delimiter = rows.delimiter;
  const char* const text = lines.data();
  const std::size_t size = lines.size();
  const char* const end = text + size;
  std::uint64_t made = 0;  // the rows written, added to records at the end
  std::size_t count = 0;   // the fields of the row being written
  bool lastEmpty = false;  // whether its last field is empty
  std::size_t from = 0;    // where the field being written begins in lines
  char* field = out;       // and in the rows
  const auto endRowHere = [&] {
    out -= count > 0 ? 1 : 0;  // the delimiter after the last field
    widest = std::max(widest, count);
    out = endRow(out, count, lastEmpty, width, delimiter);
    ++made;
    count = 0;
    field = out;
  };
  // A separator line, or several, at from ends a row each.
  const auto endRowsAtFrom = [&] {
    for (std::size_t separator; (separator = separatorAt(text + from, size - from)) > 0;) {
      endRowHere();
      from += separator;
    }
  };
  const auto endField = [&](std::size_t next) {
    lastEmpty = out == field;
    ++count;
    *out++ = delimiter;  // taken back after a row's last field
    field = out;
    from = next;
    endRowsAtFrom();
  };
  endRowsAtFrom();
  const bool byBlocks = size >= kBlockBytes;
  for (std::size_t base = 0; base < size; base += 64) {
    std::uint64_t bits = byBlocks ? stops.stopBits(lines, base) : 0;
    if (!byBlocks) {
      for (std::size_t i = base; i < size && i < base + 64; ++i) {
        bits |= std::uint64_t{stops.isStop(text[i])} << (i - base);
      }
    }
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(bits));
      if (at < from) {
        continue;  // the LF of a CR LF, a separator line, or inside a field already quoted
      }
      copyText(out, text + from, at - from, end);
      out += at - from;
      if (text[at] == '\r' && at + 1 < size && text[at + 1] == '\n') {
        endField(at + 2);
      } else if (text[at] == '\n') {
        endField(at + 1);
      } else {
        if (rows.fromFile && text[at] == '\r') {
          throw NotPlainFile();  // the record file's line ends there
        }
        // A delimiter, a quote or a CR of its own: the field goes quoted.
        const char* lineFeed = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
        lineFeed = lineFeed == nullptr ? end : lineFeed;
        const char* textEnd =
            lineFeed > text + from && lineFeed[-1] == '\r' ? lineFeed - 1 : lineFeed;
        if (rows.fromFile &&
            std::memchr(text + at, '\r', static_cast<std::size_t>(textEnd - (text + at))) !=
                nullptr) {
          throw NotPlainFile();  // a CR of its own ends the field's line first
        }
        out = writeQuoted(std::string_view(text + from, textEnd - (text + from)), field);
        endField(std::min(size, static_cast<std::size_t>(lineFeed - text) + 1));
      }
    }
  }
  if (from < size) {
    // A last line without its line end.
    copyText(out, text + from, size - from, end);
    out += size - from;
    endField(size);
  }
  if (rows.lastUnended) {
    endRowHere();
  }
  records += made;
  return out;
}

std::size_t rowWidth(const RecordTable& records, std::size_t columns) {
  const std::uint32_t size = records.size();
  const std::size_t parts = threadsFor(size / kChunkRecords);
  std::vector<std::size_t> widths(parts, std::max<std::size_t>(columns, 1));
  sideBySide(parts, [&](std::size_t part) {
    const auto first = static_cast<std::uint32_t>(std::uint64_t{size} * part / parts);
    const auto last = static_cast<std::uint32_t>(std::uint64_t{size} * (part + 1) / parts);
    std::size_t width = widths[part];  // here, not in widths, which the parts share a line of
    for (std::uint32_t r = first; r < last; ++r) {
      width = std::max(width, countByte(records.fieldLines(r), '\n'));
    }
    widths[part] = width;
  });
  return *std::max_element(widths.begin(), widths.end());
}

char* endRow(char* out, std::size_t count, bool lastEmpty, std::size_t width, char delimiter) {
  if (width == 1 && (count == 0 || lastEmpty)) {
    *out++ = '"';
    *out++ = '"';
  }
  for (std::size_t i = std::max<std::size_t>(count, 1); i < width; ++i) {
    *out++ = delimiter;
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

void appendRows(const RecordTable& records, std::uint32_t first, std::uint32_t last,
                std::size_t width, char delimiter, RowBuffer& out) {
  const CsvStops stops(delimiter);
  std::size_t widest = 0;
  std::uint64_t written = 0;  // not wanted: the caller counts the records it asked for
  for (std::uint32_t r = first; r < last;) {
    // The records that follow this one in memory, each after the separator
    // line of the one before, as a loaded file holds them, are written in one go.
    const std::string_view lines = records.fieldLines(r);
    const char* const start = lines.data();
    const char* spanEnd = start + lines.size();
    std::size_t rows = 1;
    for (++r; r < last; ++r, ++rows) {
      const std::string_view next = records.fieldLines(r);
      const auto gap = static_cast<std::size_t>(next.data() - spanEnd);
      if (next.data() < spanEnd || gap > 4 || separatorAt(spanEnd, gap) != gap || gap == 0) {
        break;
      }
      spanEnd = next.data() + next.size();
    }
    const std::string_view span(start, static_cast<std::size_t>(spanEnd - start));
    // Quotes at most double a field's bytes and add two.
    char* const at = out.room(3 * span.size() + rows * (width + 8) + 2 * kBlockBytes);
    out.madeUpTo(
        writeSpanRows(span, SpanRows{width, delimiter, true, false}, stops, at, widest, written));
  }
  if (widest > width) {
    throw WiderRecord();
  }
}

bool writeRows(const RecordTable& records, std::size_t width, char delimiter,
               const std::function<bool(std::string_view rows)>& write, Progress* progress) {
  const std::uint32_t size = records.size();
  const std::uint32_t chunks = (size + kChunkRecords - 1) / kChunkRecords;
  const auto chunkRows = [&](std::uint32_t chunk, RowBuffer& out) {
    out.clear();
    const std::uint32_t first = chunk * kChunkRecords;
    const std::uint32_t last = std::min(size, first + kChunkRecords);
    appendRows(records, first, last, width, delimiter, out);
    if (progress != nullptr) {
      progress->records.fetch_add(last - first, std::memory_order_relaxed);
    }
  };
  RowPipeline pipeline(threadsFor(size / kChunkRecords), chunks, chunkRows);
  return pipeline.run(write);
}

}  // namespace kestrel::csv
