// The record file's grammar, in one place for the store and the CSV tool:
// a record is its fields, one a line, then the separator line; the program
// writes CR LF after every line, and reads CR LF, a lone LF and a lone CR
// each as one line end. The lines after the last separator line form one
// more record unless they are all empty.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace kestrel {

/// The line that ends a record: the two bytes C2 AD (U+00AD in UTF-8).
inline constexpr std::string_view kRecordSeparator = "\xC2\xAD";
/// The separator's first and second bytes, for scans that look for each.
inline constexpr auto kSeparatorLead = static_cast<unsigned char>(kRecordSeparator[0]);
inline constexpr auto kSeparatorTrail = static_cast<unsigned char>(kRecordSeparator[1]);
/// The line end the program writes after every line.
inline constexpr std::string_view kLineEnd = "\r\n";

/// The separator, then the line end.
inline constexpr auto kSeparatorLineBytes = [] {
  std::array<char, kRecordSeparator.size() + kLineEnd.size()> bytes{};
  std::copy(kLineEnd.begin(), kLineEnd.end(),
            std::copy(kRecordSeparator.begin(), kRecordSeparator.end(), bytes.begin()));
  return bytes;
}();
/// The separator line as the program writes it.
inline constexpr std::string_view kSeparatorLine(kSeparatorLineBytes.data(),
                                                 kSeparatorLineBytes.size());

/// The length of the line end that begins the text: 2 for CR LF, 1 for a
/// lone LF or CR, 0 for none.
inline std::size_t lineEndAt(std::string_view text) {
  if (text.starts_with(kLineEnd)) {
    return 2;
  }
  return !text.empty() && (text[0] == '\n' || text[0] == '\r') ? 1 : 0;
}

/// The length of the separator line, its line end included, that begins the
/// text: the program's own (CR LF) or a LF file's; 0 when none does.
inline std::size_t separatorLineAt(std::string_view text) {
  if (!text.starts_with(kRecordSeparator)) {
    return 0;
  }
  const std::string_view after = text.substr(kRecordSeparator.size());
  if (after.starts_with(kLineEnd)) {
    return kRecordSeparator.size() + kLineEnd.size();
  }
  return after.starts_with('\n') ? kRecordSeparator.size() + 1 : 0;
}

/// A separator line in a record file's bytes: from begin, its first byte, to
/// end, just after its line end, where the next record starts.
struct SeparatorLine {
  std::size_t begin = std::string_view::npos;
  std::size_t end = std::string_view::npos;
  bool found() const { return begin != std::string_view::npos; }
};

/// The first separator line of text that begins at from or after it: a line
/// that holds the separator alone, begun at the text's start or after a line
/// end, ended by a line end or the text's end. Where more bytes may follow
/// the text (more), one whose line end could go on past the text's end is
/// not taken. None found: begin is npos.
inline SeparatorLine findSeparatorLine(std::string_view text, std::size_t from, bool more = false) {
  for (std::size_t at = text.find(kRecordSeparator, from); at != std::string_view::npos;
       at = text.find(kRecordSeparator, at + 1)) {
    if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') {
      continue;
    }
    const std::string_view after = text.substr(at + kRecordSeparator.size());
    if (more && (after.empty() || after == "\r")) {
      break;
    }
    const std::size_t lineEnd = lineEndAt(after);
    if (lineEnd > 0 || after.empty()) {
      return SeparatorLine{at, at + kRecordSeparator.size() + lineEnd};
    }
  }
  return SeparatorLine{};
}

/// The records of a record file's content, in order: the one loop that
/// splits a record file by its grammar, which every reader of one follows
/// (the store's in-place load finds the same records sixty-four bytes at a
/// time).
class RecordSplitter {
 public:
  explicit RecordSplitter(std::string_view content) : rest_(content) {}

  /// Sets lines to the next record's field lines, each with its line end
  /// (the file's last line may have none), and returns true; false when no
  /// record is left.
  bool next(std::string_view& lines) {
    if (const SeparatorLine separator = findSeparatorLine(rest_, 0); separator.found()) {
      lines = rest_.substr(0, separator.begin);
      rest_.remove_prefix(separator.end);
      return true;
    }
    lines = rest_;
    rest_ = {};
    return lines.find_first_not_of("\r\n") != std::string_view::npos;
  }

 private:
  std::string_view rest_;  // from a line's start
};

}  // namespace kestrel
