// Loading the record table from a record file's content: in place where every
// line ends alike, line by line into the second arena where not.
#include <algorithm>
#include <cstring>

#include "base/lines.h"
#include "base/side_by_side.h"
#include "store/record_starts.h"
#include "store/table_layout.h"

namespace kestrel {

namespace {

// How the first line of the content ends; CR LF when no line does.
LineEnds firstLineEnd(std::string_view content) {
  const void* feed = std::memchr(content.data(), '\n', content.size());
  const std::size_t end =
      feed == nullptr ? content.size()
                      : static_cast<std::size_t>(static_cast<const char*>(feed) - content.data());
  const bool returnFirst = std::memchr(content.data(), '\r', end) != nullptr;
  return feed != nullptr && !returnFirst ? LineEnds::kLf : LineEnds::kCrLf;
}

LineKernel fastestKernel() {
  static const LineKernel fastest = lineKernels().front().kernel;
  return fastest;
}

// Where the parts of bytes start: the first at the start, each other just
// after the first separator line that begins past its share's start (or the
// part before's, if later) and ends within the share's window, its first
// limit bytes, which alone have been read. A part therefore starts a record,
// after a line end, as a file does; a line end there of another kind than
// the file's breaks the pass of the part before.
std::vector<std::size_t> partStarts(std::string_view bytes, std::size_t parts, std::size_t limit) {
  std::vector<std::size_t> starts{0};
  for (std::size_t part = 1; part < parts; ++part) {
    const std::size_t share = bytes.size() / parts * part;
    const std::size_t from = std::max(share, starts.back());
    const SeparatorLine found =
        findSeparatorLine(bytes.substr(0, std::min(bytes.size(), share + limit)), from + 1, true);
    if (found.found() && found.end < bytes.size()) {
      starts.push_back(found.end);
    }
  }
  return starts;
}

// One part of a file and its pass.
struct Part {
  std::size_t offset = 0;  // where it starts in the file
  std::size_t length = 0;
  LineScan scan;
  RecordStarts starts;     // counted from the part's start
  std::uint64_t next = 0;  // where the record after its last one starts
  Status status;           // of reading the part
  std::size_t read = 0;    // how far from its start the part was read
};

// Reads up to length bytes at offset into their place in data; false when
// the read failed (status then says why) or the file ended first.
bool readInto(ReadableFile& file, char* data, std::size_t offset, std::size_t length,
              Status& status, std::size_t& got) {
  status = file.readAt(offset, data + offset, length, got);
  return status.ok() && got == length;
}

// Scans the part. From a file (when given) its bytes are read into data a
// chunk at a time, each scanned while it is still in the cache; a part whose
// scan breaks still reads the rest, for the line reader.
void scanPart(Part& part, LineKernel kernel, ReadableFile* file, char* data, std::size_t chunk) {
  std::uint64_t ends[1024];
  part.read = file ? 0 : part.length;
  part.scan.size = part.read;
  part.scan.more = part.read < part.length;
  while (!part.scan.finished && !part.scan.broken) {
    if (part.scan.more && part.scan.size - part.scan.cursor.at < 64) {
      std::size_t got = 0;
      const std::size_t length = std::min(chunk, part.length - part.read);
      preparePages(data + part.offset + part.read, length);
      const bool whole = readInto(*file, data, part.offset + part.read, length, part.status, got);
      part.read += got;
      if (!whole) {
        return;
      }
      part.scan.size = part.read;
      part.scan.more = part.read < part.length;
      continue;
    }
    const std::size_t found = kernel(part.scan, ends, std::size(ends));
    part.next = part.starts.pushEnds(part.next, ends, found, kShortRecord);
  }
  if (part.read < part.length) {
    std::size_t got = 0;
    readInto(*file, data, part.offset + part.read, part.length - part.read, part.status, got);
    part.read += got;
  }
}

}  // namespace

RecordTable RecordTable::fromFile(std::string content, std::uint32_t columnCount) {
  return fromFile(std::make_unique<FileContentInMemory>(std::move(content)), columnCount);
}

RecordTable RecordTable::fromFile(std::unique_ptr<FileContent> file, std::uint32_t columnCount) {
  return fromFileWith(std::move(file), columnCount, LoadSettings{});
}

RecordTable RecordTable::fromFileWith(std::unique_ptr<FileContent> file, std::uint32_t columnCount,
                                      const LoadSettings& settings) {
  RecordTable table;
  table.columnCount_ = columnCount;
  const std::string_view content = file->bytes();
  std::size_t size = content.size();
  Status status;
  const bool inPlace = table.loadInPlace(content.data(), size, nullptr, nullptr, settings, status);
  table.finishLoad(std::move(file), inPlace);
  return table;
}

Status RecordTable::load(ReadableFile& file, std::uint32_t columnCount, RecordTable& table) {
  return loadWith(file, columnCount, LoadSettings{}, table);
}

Status RecordTable::loadWith(ReadableFile& file, std::uint32_t columnCount,
                             const LoadSettings& settings, RecordTable& table) {
  auto buffer = std::make_unique<FileBuffer>(file.identity().size);
  RecordTable loaded;
  loaded.columnCount_ = columnCount;
  std::size_t size = buffer->capacity();
  Status status;
  const bool inPlace =
      loaded.loadInPlace(buffer->data(), size, buffer->data(), &file, settings, status);
  if (!status.ok()) {
    return status;
  }
  buffer->setSize(size);
  loaded.finishLoad(std::move(buffer), inPlace);
  table = std::move(loaded);
  return Status();
}

void RecordTable::finishLoad(std::unique_ptr<FileContent> file, bool inPlace) {
  const std::string_view content = file->bytes();
  if (!inPlace) {
    // Line ends of more than one kind: every line goes through the line reader.
    starts_->clear();
    loadAnyLineEnds(content);
    return;
  }
  loaded_ = std::move(file);
  loadedBytes_ = content;
  size_ = static_cast<std::uint32_t>(starts_->size());
  if (size_ > 0) {
    runs_.push_back(Run{0, size_, false});
    runStarts_.push_back(0);
  }
  padding_.reserve(columnCount_ * kLineEnd.size() + kSeparatorLine.size());
  for (std::uint32_t i = 0; i < columnCount_; ++i) {
    padding_.append(kLineEnd);
  }
  padding_.append(kSeparatorLine);
  // What follows the last separator line, if anything, keeps the plain rules.
  loadAnyLineEnds(content.substr(loadedEnd_));
}

bool RecordTable::loadInPlace(const char* data, std::size_t& size, char* writable,
                              ReadableFile* file, const LoadSettings& settings, Status& status) {
  const LineKernel kernel = settings.kernel ? settings.kernel : fastestKernel();
  const std::size_t parts = settings.parts > 0 ? settings.parts : partsWorthFor(size);
  const std::size_t window = settings.window;
  const std::size_t chunk = settings.chunk;
  // From a file, a window at the start tells the line ends, and one at each
  // share where its part starts.
  std::size_t limit = size;
  if (file != nullptr) {
    limit = window;
    for (std::size_t part = 0; part < parts; ++part) {
      const std::size_t share = size / parts * part;
      std::size_t got = 0;
      const std::size_t length = std::min(window, size - share);
      if (!readInto(*file, writable, share, length, status, got)) {
        // Cut short meanwhile: what there is goes to the line reader.
        if (status.ok()) {
          readInto(*file, writable, 0, share + got, status, size);
        }
        return false;
      }
    }
  }
  const std::string_view bytes(data, size);
  const LineEnds lineEnds = firstLineEnd(bytes.substr(0, limit));
  loadedLfOnly_ = lineEnds == LineEnds::kLf;
  const std::vector<std::size_t> starts = partStarts(bytes, parts, limit);
  std::vector<Part> scanned(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    Part& part = scanned[i];
    part.offset = starts[i];
    part.length = (i + 1 < starts.size() ? starts[i + 1] : size) - starts[i];
    part.scan.data = data + starts[i];
    part.scan.lineEnds = lineEnds;
    part.scan.columnCount = columnCount_;
  }
  sideBySide(scanned.size(),
             [&](std::size_t part) { scanPart(scanned[part], kernel, file, writable, chunk); });
  // A part read short ends the file there; the parts after it are dropped.
  for (const Part& part : scanned) {
    if (part.read < part.length) {
      status = part.status;
      size = part.offset + part.read;
      return false;
    }
  }
  // The parts joined: a part that is not the last ends just after a separator line.
  std::bitset<256> special;
  std::uint64_t leadCount = 0;
  std::uint64_t hyphenCount = 0;
  for (Part& part : scanned) {
    if (part.scan.broken) {
      return false;
    }
    starts_->append(std::move(part.starts), part.offset);
    loadedEnd_ = part.offset + part.next;
    for (int byte = 129; byte < 256; ++byte) {
      special[static_cast<std::size_t>(byte)] =
          special[static_cast<std::size_t>(byte)] ||
          ((part.scan.highBytes[byte / 64] >> (byte % 64)) & 1) != 0;
    }
    leadCount += part.scan.cursor.leadCount;
    hyphenCount += part.scan.cursor.hyphenCount;
  }
  // Every loaded record ends in one separator line, so the separator's two
  // bytes occur in its fields only when there are more of them than records;
  // a pair at the very end, in no record, counts as in a field.
  special[kSeparatorLead] = leadCount > starts_->size();
  special[kSeparatorTrail] = hyphenCount > starts_->size();
  loadedSpecialBytes_ = special;
  return true;
}

void RecordTable::loadAnyLineEnds(std::string_view content) {
  RecordSplitter records(content);
  for (std::string_view lines; records.next(lines);) {
    std::uint32_t fields = 0;
    LineReader fieldLines(lines);
    for (std::string_view line; fieldLines.next(line); ++fields) {
      added_.append(line).append(kLineEnd);
    }
    for (; fields < columnCount_; ++fields) {
      added_.append(kLineEnd);
    }
    added_.append(kSeparatorLine);
    addedStarts_.push_back(added_.size());
    appendAdded(static_cast<std::uint32_t>(addedStarts_.size() - 2));
  }
}

}  // namespace kestrel
