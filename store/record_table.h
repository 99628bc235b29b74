// The record table: every record of the collection, in order, held as the
// bytes of the record file. The loaded file is kept once, each record a range
// of it; records typed or edited during the run live in a second arena. Every
// range holds its record exactly as the file does: each field followed by CR
// LF, then the separator line. A field is found by scanning its record's lines
// when asked, and a save writes the ranges as they are.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kestrel {

/// A record's field texts, field i belonging to column i.
using Record = std::vector<std::string>;

/// The line that ends a record: the two bytes C2 AD.
inline constexpr std::string_view kRecordSeparator = "\xC2\xAD";

/// Walks the fields of one record, in order.
class FieldReader {
 public:
  /// Reads the fields of bytes that hold each field followed by CR LF.
  explicit FieldReader(std::string_view lines) : rest_(lines) {}
  /// Sets field to the next field and returns true; false after the last.
  bool next(std::string_view& field);

 private:
  std::string_view rest_;
};

class RecordTable {
 public:
  RecordTable() = default;
  /// A table holding copies of the records. Fields must hold no CR or LF.
  RecordTable(const std::vector<Record>& records);  // NOLINT: a table is its records
  RecordTable(std::initializer_list<Record> records) : RecordTable(std::vector<Record>(records)) {}
  /// The table of a record file's content, each record padded with empty
  /// fields to columnCount. A line ends at CR LF, LF or CR; a line that is
  /// the separator ends a record; lines after the last separator form one
  /// more record unless they are all empty.
  static RecordTable fromFile(std::unique_ptr<FileContent> content, std::uint32_t columnCount);
  /// The same for content in a text.
  static RecordTable fromFile(std::string content, std::uint32_t columnCount);

  std::uint32_t size() const { return static_cast<std::uint32_t>(ranges_.size()); }
  bool empty() const { return ranges_.empty(); }
  /// The number of fields of the record, at least the column count it was loaded with.
  std::uint32_t fieldCount(std::uint32_t record) const;
  /// Field index of the record; the record must have it.
  std::string_view field(std::uint32_t record, std::uint32_t index) const;
  /// The record's fields, each followed by CR LF, without the separator line.
  std::string_view fieldLines(std::uint32_t record) const;
  /// The record's fields, in order.
  FieldReader fields(std::uint32_t record) const { return FieldReader(fieldLines(record)); }
  /// A copy of one record's fields.
  Record toRecordAt(std::uint32_t record) const;
  /// Copies of all records, for comparing and for tools.
  std::vector<Record> toRecords() const;

  /// The bytes of the file the table was loaded from. The records not changed
  /// since lie in them in table order; so may the bytes of removed records.
  std::string_view loadedBytes() const { return loadedBytes_; }
  /// Where the record's field lines start in loadedBytes(); nullopt for a
  /// record typed or changed since.
  std::optional<std::size_t> loadedOffset(std::uint32_t record) const;
  /// The bytes above 128 that loadedBytes() holds outside its separator lines,
  /// found by one scan when first asked; they never change.
  const std::bitset<256>& loadedSpecialBytes() const;

  /// Adds a record at the end. Fields must hold no CR or LF.
  void append(const Record& fields);
  /// Replaces one field of a record. The text must hold no CR or LF.
  void replaceField(std::uint32_t record, std::uint32_t index, std::string_view text);
  /// Removes a record; the ones after it move up by one.
  void remove(std::uint32_t record);
  /// Removes every record.
  void clear();

  /// The record file's content for the table, as pieces to write one after
  /// the other; neighbouring ranges are joined, so an unchanged table is one piece.
  std::vector<std::string_view> fileContent() const;
  /// The same content in one text.
  std::string fileText() const;

  friend bool operator==(const RecordTable& table, const std::vector<Record>& records) {
    return table.toRecords() == records;
  }

 private:
  // A record's fields in loaded_ or, with kAdded set in begin, in added_; the
  // separator line follows end in the same arena.
  struct Range {
    std::uint64_t begin;
    std::uint64_t end;
  };
  static constexpr std::uint64_t kAdded = std::uint64_t{1} << 63;
  struct Scan;

  // The whole range of a record, separator line included.
  std::string_view bytesOf(Range range, std::size_t extra) const;
  // Writes the fields and the separator line into added_ and returns their range.
  Range addRecord(const Record& fields);
  // Loads a content whose lines do not all end in CR LF.
  void loadAnyLineEnds(std::string_view content, std::uint32_t columnCount);

  std::unique_ptr<FileContent> loaded_;
  std::string_view loadedBytes_;
  mutable std::optional<std::bitset<256>> loadedSpecialBytes_;
  std::string added_;
  std::vector<Range> ranges_;
};

}  // namespace kestrel
