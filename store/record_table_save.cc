// The record file's content for a record table, handed out in batches of
// pieces that point into the table's arenas.
#include <algorithm>
#include <bit>
#include <cstring>

#include "base/lane_bits.h"
#include "base/short_copy.h"
#include "store/byte_scan.h"
#include "store/record_starts.h"
#include "store/record_table.h"

namespace kestrel {

namespace {

// The pieces handed over at once; as many as one gathered write takes.
constexpr std::size_t kBatch = 1024;
// Sixteen zero bytes, then sixteen of all ones: the sixteen from k on mark
// the last k lanes of a block.
constexpr char kLastLanes[32] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Thirty-two bytes of all ones, then thirty-two zero bytes: the sixteen
// from 32 - k on mark the first k lanes of a block, those from 48 - k the
// first k - 16.
constexpr char kFirstLanes[64] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
// The bytes of copies gathered before they are handed over: a small share
// of the memory a large table needs.
constexpr std::size_t kConversionBytes = std::size_t{512} << 10;

// Gathers pieces into batches, joining a piece to the one before when it
// continues it in memory, and converts lines that end in LF alone.
class Batches {
 public:
  explicit Batches(const std::function<bool(const std::vector<std::string_view>&)>& write)
      : write_(write) {
    pieces_.reserve(kBatch);
  }
  // Adds a copy of bytes, gathered with other copies into one piece; cheaper
  // to write than many small pieces.
  void addCopy(std::string_view bytes) {
    char* out = room(bytes.size());
    std::memcpy(out, bytes.data(), bytes.size());
    add(std::string_view(out, bytes.size()));
  }
  // A stretch of at least n bytes of the buffer of copies, for copies made
  // in place; made() hands on what was made of it.
  char* stretch(std::size_t n) { return room(n); }
  // The copies made in the stretch from start, up to end, are one piece;
  // the rest of the stretch, up to stretchEnd, is free again.
  void made(const char* start, const char* end, const char* stretchEnd) {
    used_ -= static_cast<std::size_t>(stretchEnd - end);
    add(std::string_view(start, static_cast<std::size_t>(end - start)));
  }
  // Adds lines that each end in LF alone, each ending in CR LF.
  void addConverted(std::string_view lines) {
    // Room for the most the lines can take, a CR before every byte, and the
    // rest of two blocks stored whole; what they do not take is given back.
    const std::size_t most = 2 * lines.size() + 32;
    char* const start = room(most);
    char* out = start;
    const char* in = lines.data();
    const char* const end = in + lines.size();
    // Sixty-four bytes at a time, while two blocks read from any byte of
    // them lie in the lines. Each line's text from its start is stored two
    // blocks at a time, and its CR LF written over what follows the text.
    const char* line = in;  // where the line being copied starts
    for (; end - in >= 96; in += 64) {
      std::uint64_t feeds = 0;
      for (int block = 0; block < 4; ++block) {
        const auto bits = laneBits((Bytes16)(loadBlock(in + 16 * block) == splat('\n')));
        feeds |= std::uint64_t{bits} << (16 * block);
      }
      for (; feeds != 0; feeds &= feeds - 1) {
        const char* const feed = in + std::countr_zero(feeds);
        const auto length = static_cast<std::size_t>(feed - line);
        for (std::size_t at = 0; at < length; at += 32) {
          std::memcpy(out + at, line + at, 32);
        }
        out += length;
        out[0] = '\r';
        out[1] = '\n';
        out += 2;
        line = feed + 1;
      }
    }
    // The line the windows left open, then the rest, line by line.
    in = line;
    while (in < end) {
      const auto* feed =
          static_cast<const char*>(std::memchr(in, '\n', static_cast<std::size_t>(end - in)));
      const auto length = static_cast<std::size_t>(feed - in);
      std::memcpy(out, in, length);
      out[length] = '\r';
      out[length + 1] = '\n';
      out += length + 2;
      in = feed + 1;
    }
    const auto written = static_cast<std::size_t>(out - start);
    used_ -= most - written;
    add(std::string_view(start, written));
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
  // Where n more bytes go in the buffer of copies. The buffer never moves
  // while pieces point into it: when full, its pieces are handed over and
  // written first, and it is used again from its start.
  char* room(std::size_t n) {
    if (used_ + n > conversion_.size()) {
      flush();
      if (conversion_.size() < n) {
        conversion_ = std::string(std::max(n, kConversionBytes), '\0');
      }
      used_ = 0;
    }
    char* const out = conversion_.data() + used_;
    used_ += n;
    return out;
  }

  const std::function<bool(const std::vector<std::string_view>&)>& write_;
  std::vector<std::string_view> pieces_;
  std::string conversion_;  // the buffer of copies; its first used_ bytes are taken
  std::size_t used_ = 0;
  bool ok_ = true;
};

// Copies short records, with the empty lines each lacks before its
// separator line, into stretches of the buffer of copies: each copy is then
// a few moves of registers, the stretch's bounds held in them.
class PaddedCopies {
 public:
  // padding holds an empty line per column and the separator line; the
  // bytes up to readable may be read past a record's lines.
  PaddedCopies(Batches& batches, std::string_view padding, const char* readable)
      : batches_(batches), padding_(padding), readable_(readable) {}

  // Adds a copy of a loaded record's field lines, fewer than the columns,
  // then the tail of the padding it lacks.
  void add(std::string_view lines) {
    const std::size_t size = lines.size();
    // Room for two whole blocks of the lines, however few they are.
    const std::size_t most = std::max<std::size_t>(size, 32) + padding_.size();
    if (static_cast<std::size_t>(limit_ - out_) < most) {
      refill(most);
    }
    std::size_t feeds;
    if (size <= 32 && readable_ - lines.data() >= 32) {
      // A short record, the most common kind to pad, in two blocks without
      // a branch on its length, the bytes after its lines stored too and
      // written over by its padding.
      const Bytes16 low = loadBlock(lines.data());
      const Bytes16 high = loadBlock(lines.data() + 16);
      std::memcpy(out_, &low, sizeof low);
      std::memcpy(out_ + 16, &high, sizeof high);
      // A line feed of the lines marks its lane -1; each lane counts two at most.
      const Bytes16 counts = splat(0) -
                             ((Bytes16)(low == splat('\n')) & loadBlock(kFirstLanes + 32 - size)) -
                             ((Bytes16)(high == splat('\n')) & loadBlock(kFirstLanes + 48 - size));
      // The lanes' counts, summed by a product into the top byte.
      const auto words = (Words16)counts;
      feeds = static_cast<std::size_t>(((words[0] + words[1]) * kEveryByte) >> 56);
    } else {
      feeds = copyCountingFeeds(lines, out_);
    }
    const std::string_view lacking = padding_.substr(feeds * kLineEnd.size());
    copyBytes(out_ + size, lacking.data(), lacking.size());
    out_ += size + lacking.size();
  }
  // Hands on the copies made: called before anything else is added to the
  // batches, and at the end.
  void finish() {
    if (start_ != nullptr) {
      batches_.made(start_, out_, limit_);
      start_ = out_ = limit_ = nullptr;
    }
  }

 private:
  // The bytes of a stretch: a share of the buffer of copies.
  static constexpr std::size_t kStretchBytes = kConversionBytes / 8;

  void refill(std::size_t least) {
    finish();
    const std::size_t size = std::max(least, kStretchBytes);
    start_ = out_ = batches_.stretch(size);
    limit_ = start_ + size;
  }

  // Copies the lines to out and returns how many line feeds they hold: in
  // one pass of sixteen bytes at a time where the lines are long enough, the
  // last sixteen taken again where they do not fill a block.
  static std::size_t copyCountingFeeds(std::string_view lines, char* out) {
    const std::size_t size = lines.size();
    // The count is summed in one byte, which holds 255 at most.
    if (size < 16 || size > 255) {
      std::memcpy(out, lines.data(), size);
      return countByte(lines, '\n');
    }
    Bytes16 counts = splat(0);
    std::size_t at = 0;
    for (; at + 16 <= size; at += 16) {
      const Bytes16 block = loadBlock(lines.data() + at);
      std::memcpy(out + at, &block, sizeof block);
      counts -= (Bytes16)(block == splat('\n'));  // a match is -1
    }
    if (at < size) {
      const Bytes16 block = loadBlock(lines.data() + size - 16);
      std::memcpy(out + size - 16, &block, sizeof block);
      // Only the bytes after at, the last size - at lanes, are new.
      counts -= (Bytes16)(block == splat('\n')) & loadBlock(kLastLanes + (size - at));
    }
    // Each word's eight lane counts, added into its top byte by a product.
    const auto words = (Words16)counts;
    return static_cast<std::size_t>(((words[0] * kEveryByte) >> 56) +
                                    ((words[1] * kEveryByte) >> 56));
  }

  Batches& batches_;
  std::string_view padding_;
  const char* readable_;
  char* start_ = nullptr;  // the stretch being filled: its start,
  char* out_ = nullptr;    // where the next copy goes,
  char* limit_ = nullptr;  // and its end
};

}  // namespace

bool RecordTable::writeContent(
    const std::function<bool(const std::vector<std::string_view>&)>& write) const {
  Batches batches(write);
  // Padded records of a file of CR LF lines; their copies are handed on
  // before anything else is added.
  PaddedCopies padded(batches, padding_, loadedBytes_.data() + loadedBytes_.size());
  const bool lfOnly = loadedLfOnly_;
  for (const Run& run : runs_) {
    if (run.added) {
      padded.finish();
      for (std::uint32_t number = run.first; number < run.first + run.count && batches.ok();
           ++number) {
        const std::uint64_t begin = addedStarts_[number];
        batches.add(std::string_view(added_.data() + begin, addedStarts_[number + 1] - begin));
      }
      continue;
    }
    // Records not padded come a run at a time, each record's separator line
    // within; a padded one comes alone.
    if (!lfOnly) {
      starts_->walkJoined(
          run.first, run.first + run.count, loadedEnd_,
          [&](std::uint64_t begin, std::uint64_t end, bool isPadded) {
            if (!batches.ok()) {
              return;
            }
            if (isPadded) {
              // Copied, with the empty lines it lacks before its separator line.
              padded.add(loadedLinesIn(begin, end));
              return;
            }
            padded.finish();
            batches.add(std::string_view(loadedBytes_.data() + begin, end - begin));  // as loaded
          });
      continue;
    }
    starts_->walkJoined(
        run.first, run.first + run.count, loadedEnd_,
        [&](std::uint64_t begin, std::uint64_t end, bool isPadded) {
          if (!batches.ok()) {
            return;
          }
          if (!isPadded) {
            const std::string_view records(loadedBytes_.data() + begin, end - begin);
            // Converted in one go, separator lines and all, a share of the
            // buffer of copies at a time, each share up to a line's end.
            constexpr std::size_t kStep = kConversionBytes / 4;
            for (std::size_t at = 0; at < records.size() && batches.ok();) {
              const std::size_t feed = records.find('\n', std::min(at + kStep, records.size()) - 1);
              const std::size_t cut = feed == records.npos ? records.size() : feed + 1;
              batches.addConverted(records.substr(at, cut - at));
              at = cut;
            }
            return;
          }
          // Lines to convert, and the empty lines the record lacks.
          const std::string_view lines = loadedLinesIn(begin, end);
          batches.addConverted(lines);
          batches.addCopy(
              std::string_view(padding_).substr(countByte(lines, '\n') * kLineEnd.size()));
        });
  }
  padded.finish();
  return batches.flush();
}

}  // namespace kestrel
