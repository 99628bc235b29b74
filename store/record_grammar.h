// The record file's grammar, in one place for the store and the CSV tool:
// a record is its fields, one a line, then the separator line; the program
// writes CR LF after every line, and reads CR LF, a lone LF and a lone CR
// each as one line end.
#pragma once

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
/// The separator line as the program writes it.
inline constexpr std::string_view kSeparatorLine = "\xC2\xAD\r\n";
/// The separator line of a file whose lines end in a lone LF.
inline constexpr std::string_view kSeparatorLineLf = "\xC2\xAD\n";

/// A separator line with the line feed that ends the line before it, as a
/// search for where a record starts finds it: after CR LF lines, after LF ones.
inline constexpr std::string_view kSeparatorLineAfterLine = "\n\xC2\xAD\r\n";
inline constexpr std::string_view kSeparatorLineAfterLineLf = "\n\xC2\xAD\n";

/// The length of the separator line, its line end included, that begins the
/// text: the program's own (CR LF) or a LF file's; 0 when none does.
inline std::size_t separatorLineAt(std::string_view text) {
  if (text.starts_with(kSeparatorLine)) {
    return kSeparatorLine.size();
  }
  return text.starts_with(kSeparatorLineLf) ? kSeparatorLineLf.size() : 0;
}

/// The length of the line end that begins the text: 2 for CR LF, 1 for a
/// lone LF or CR, 0 for none.
inline std::size_t lineEndAt(std::string_view text) {
  if (text.starts_with("\r\n")) {
    return 2;
  }
  return !text.empty() && (text[0] == '\n' || text[0] == '\r') ? 1 : 0;
}

}  // namespace kestrel
