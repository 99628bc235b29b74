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

// Gathers pieces into batches, joining a piece to the one before when it
// continues it in memory.
class Batches {
 public:
  explicit Batches(const std::function<bool(const std::vector<std::string_view>&)>& write)
      : write_(write) {
    pieces_.reserve(kBatch);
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
  std::vector<std::string_view> pieces_;
  bool ok_ = true;
};

}  // namespace

bool RecordTable::writeContent(
    const std::function<bool(const std::vector<std::string_view>&)>& write) const {
  Batches batches(write);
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
        // Each line's bytes, then CR LF in place of its LF.
        for (std::string_view rest = lines; !rest.empty();) {
          const std::size_t end = rest.find('\n');
          batches.add(rest.substr(0, end));
          batches.add(kLineEnd);
          rest.remove_prefix(end + 1);
        }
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
  return batches.flush();
}

std::vector<std::string_view> RecordTable::fileContent() const {
  std::vector<std::string_view> all;
  writeContent([&](const std::vector<std::string_view>& pieces) {
    all.insert(all.end(), pieces.begin(), pieces.end());
    return true;
  });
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
