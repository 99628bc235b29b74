// The record file's content for a record table, handed out in batches of
// pieces that point into the table's arenas.
#include <algorithm>
#include <cstring>

#include "store/record_table.h"

namespace kestrel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kSeparatorLine = "\xC2\xAD\r\n";
// The pieces handed over at once; as many as one gathered write takes.
constexpr std::size_t kBatch = 1024;
// The bytes of converted lines gathered before they are handed over.
constexpr std::size_t kConversionBytes = std::size_t{1} << 20;

// Gathers pieces into batches, joining a piece to the one before when it
// continues it in memory, and converts lines that end in LF alone.
class Batches {
 public:
  Batches(const std::function<bool(const std::vector<std::string_view>&)>& write,
          std::vector<std::string>* kept)
      : write_(write), kept_(kept) {
    pieces_.reserve(kBatch);
  }
  // Adds lines that each end in LF alone, each ending in CR LF.
  void addConverted(std::string_view lines) {
    const std::size_t needed =
        lines.size() + static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    // A buffer is never moved once pieces point into it: it starts large
    // enough to live outside the string object, and is replaced when full.
    if (conversion_.size() + needed > conversion_.capacity() ||
        conversion_.capacity() < kConversionBytes) {
      // The buffer is full: its pieces go first, then it is used again,
      // unless every piece must outlive the batches.
      flush();
      if (kept_ != nullptr && !conversion_.empty()) {
        kept_->push_back(std::move(conversion_));
        conversion_ = std::string();
      }
      conversion_.clear();
      conversion_.reserve(std::max(needed, kConversionBytes));
    }
    const std::size_t start = conversion_.size();
    for (std::string_view rest = lines; !rest.empty();) {
      const std::size_t end = rest.find('\n');
      conversion_.append(rest.substr(0, end)).append(kLineEnd);
      rest.remove_prefix(end + 1);
    }
    add(std::string_view(conversion_).substr(start));
  }
  // Keeps the last conversion buffer where the pieces must outlive the batches.
  void keepConversion() {
    if (kept_ != nullptr && !conversion_.empty()) {
      kept_->push_back(std::move(conversion_));
    }
  }
  bool ok() const { return ok_; }
  void add(std::string_view piece) {
    if (piece.empty()) {
      return;
    }
    if (!pieces_.empty() && pieces_.back().data() + pieces_.back().size() == piece.data()) {
      pieces_.back() =
          std::string_view(pieces_.back().data(), pieces_.back().size() + piece.size());
      return;
    }
    if (pieces_.size() == kBatch) {
      flush();
    }
    pieces_.push_back(piece);
  }
  // Hands the gathered pieces to write; false once write has failed.
  bool flush() {
    if (ok_ && !pieces_.empty()) {
      ok_ = write_(pieces_);
    }
    pieces_.clear();
    return ok_;
  }

 private:
  const std::function<bool(const std::vector<std::string_view>&)>& write_;
  std::vector<std::string>* kept_;  // where full buffers go instead of being reused
  std::vector<std::string_view> pieces_;
  std::string conversion_;
  bool ok_ = true;
};

}  // namespace

bool RecordTable::writeContent(
    const std::function<bool(const std::vector<std::string_view>&)>& write) const {
  return writePieces(write, false);
}

bool RecordTable::writePieces(
    const std::function<bool(const std::vector<std::string_view>&)>& write, bool keep) const {
  Batches batches(write, keep ? &keptConversions_ : nullptr);
  const bool lfOnly = loadedLineEnds_ == LineEnds::kLf;
  for (const Run& run : runs_) {
    for (std::uint32_t number = run.first; number < run.first + run.count && batches.ok();
         ++number) {
      if (run.added) {
        const std::uint64_t begin = addedStarts_[number];
        batches.add(std::string_view(added_.data() + begin, addedStarts_[number + 1] - begin));
        continue;
      }
      const std::string_view lines = loadedLines(number);
      const bool padded = starts_.marked(number);
      if (!lfOnly && !padded) {
        // The fields and the separator line, as loaded.
        batches.add(std::string_view(lines.data(), lines.size() + kSeparatorLine.size()));
        continue;
      }
      if (lfOnly) {
        batches.addConverted(lines);
      } else {
        batches.add(lines);
      }
      if (!padded) {
        batches.add(kSeparatorLine);
        continue;
      }
      // The fields it lacks, empty lines, before the separator line.
      const auto have = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
      batches.add(std::string_view(padding_).substr(have * kLineEnd.size()));
    }
  }
  const bool written = batches.flush();
  batches.keepConversion();
  return written;
}

std::vector<std::string_view> RecordTable::fileContent() const {
  keptConversions_.clear();
  std::vector<std::string_view> all;
  writePieces(
      [&](const std::vector<std::string_view>& pieces) {
        all.insert(all.end(), pieces.begin(), pieces.end());
        return true;
      },
      true);
  return all;
}

std::string RecordTable::fileText() const {
  std::string text;
  for (const std::string_view piece : fileContent()) {
    text.append(piece);
  }
  return text;
}

}  // namespace kestrel
