// The record table: every record of the collection, in order, held as the
// bytes of the record file. The loaded file is kept once, each record a range
// of it found through one offset a record; records typed or edited during the
// run live in a second arena. A record holds its fields as the file does, each
// followed by its line end, then the separator line. A loaded record with
// fewer fields than columns is kept as it is; the fields it lacks are empty
// fields the table answers, and a save writes them out. A field is found by
// scanning its record's lines when asked, and a save writes the ranges as
// they are (with CR LF for a file whose lines ended in LF alone). Its const
// methods may be called from several threads at once; the others need the
// table to themselves.
#pragma once

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "store/record_grammar.h"

namespace kestrel {

/// A record's field texts, field i belonging to column i.
using Record = std::vector<std::string>;

/// Walks the fields of one record, in order.
class FieldReader {
 public:
  /// Reads the fields of bytes that hold each field followed by CR LF or LF,
  /// then empty fields until there have been atLeast.
  explicit FieldReader(std::string_view lines, std::uint32_t atLeast = 0)
      : rest_(lines), owed_(atLeast) {}
  /// Sets field to the next field and returns true; false after the last.
  bool next(std::string_view& field) {
    if (rest_.empty()) {
      if (owed_ == 0) {
        return false;
      }
      --owed_;
      field = {};
      return true;
    }
    owed_ -= owed_ > 0 ? 1 : 0;
    const std::size_t end = std::min(rest_.find('\n'), rest_.size());
    field = rest_.substr(0, end > 0 && rest_[end - 1] == '\r' ? end - 1 : end);
    rest_.remove_prefix(end + 1);
    return true;
  }

 private:
  std::string_view rest_;
  std::uint32_t owed_;  // how many more fields to give, empty ones if need be
};

class RecordStarts;   // where the loaded records start, in the store's own index
struct LoadSettings;  // how a load scans: the store's own tests choose

class RecordTable {
 public:
  RecordTable();
  ~RecordTable();
  RecordTable(RecordTable&& other) noexcept;
  RecordTable& operator=(RecordTable&& other) noexcept;
  /// A table holding copies of the records. Fields must hold no CR or LF.
  RecordTable(const std::vector<Record>& records);  // NOLINT: a table is its records
  RecordTable(std::initializer_list<Record> records) : RecordTable(std::vector<Record>(records)) {}
  /// The table of a record file's content, each record padded with empty
  /// fields to columnCount. A line ends at CR LF, LF or CR; a line that is
  /// the separator ends a record; lines after the last separator form one
  /// more record unless they are all empty.
  /// A file whose lines all end in CR LF, or all in LF, is kept in place,
  /// each record a range of it; a large one is scanned in parts side by side.
  static RecordTable fromFile(std::unique_ptr<FileContent> content, std::uint32_t columnCount);
  /// The same for content in a text.
  static RecordTable fromFile(std::string content, std::uint32_t columnCount);
  /// Sets table to the table of the file's content, read into memory the
  /// table owns: a large file in parts side by side, each part read a piece
  /// at a time on the thread that scans it. A file cut short meanwhile gives
  /// the table of the bytes there were. Answers the status of a read that
  /// failed, table then unchanged.
  static Status load(ReadableFile& file, std::uint32_t columnCount, RecordTable& table);

  std::uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// The number of fields of the record, at least the column count it was loaded with.
  std::uint32_t fieldCount(std::uint32_t record) const;
  /// Field index of the record; the record must have it.
  std::string_view field(std::uint32_t record, std::uint32_t index) const;
  /// The record's stored fields, each followed by its line end (CR LF, or LF
  /// alone in a file loaded so), without the separator line. A loaded record
  /// lacks the empty fields it was padded with.
  std::string_view fieldLines(std::uint32_t record) const;
  /// The record's fields, in order, the padding included.
  FieldReader fields(std::uint32_t record) const;
  /// A copy of one record's fields.
  Record toRecordAt(std::uint32_t record) const;
  /// Copies of all records, for comparing and for tools.
  std::vector<Record> toRecords() const;

  /// Adds a record at the end. Fields must hold no CR or LF.
  void append(const Record& fields);
  /// Replaces one field of a record. The text must hold no CR or LF.
  void replaceField(std::uint32_t record, std::uint32_t index, std::string_view text);
  /// Removes a record; the ones after it move up by one.
  void remove(std::uint32_t record);
  /// Removes every record.
  void clear();

  /// Hands the record file's content for the table to write, as batches of
  /// pieces to write one after the other; neighbouring ranges are joined, so
  /// an unchanged table is one piece. The lines of a file loaded with LF line
  /// ends are converted in a buffer that the next batch may reuse, so a
  /// piece is valid until write returns. Stops and returns false when write
  /// returns false.
  bool writeContent(const std::function<bool(const std::vector<std::string_view>&)>& write) const;

  /// The bytes above 128 that the loaded file holds outside its separator
  /// lines, found while loading; the bytes of records removed since count too.
  const std::bitset<256>& loadedSpecialBytes() const;
  /// Whether test(line) answers true for a line of the loaded file that holds
  /// a byte above 127, separator lines passed over; the lines of records
  /// removed or changed since count too. A large file's lines are asked about
  /// in parts side by side, so test may be called on several threads at
  /// once, and about lines after one for which it answered true; a line
  /// given holds its line end. wellFormedUtf8Passes says that test answers
  /// no for a line whose bytes above 127 all lie in well-formed UTF-8
  /// characters: such a line may then be passed over without asking test.
  bool anyLoadedLineWithHighByte(const std::function<bool(std::string_view)>& test,
                                 bool wellFormedUtf8Passes) const;
  /// How many records from record on, itself included, are unchanged since
  /// loading and lie one after another in the loaded file as in the table;
  /// 0 for a record typed or changed since.
  std::uint32_t unchangedRunFrom(std::uint32_t record) const;
  /// Where a hit starts in text, at at or after; npos when there is none.
  using Finder = std::function<std::size_t(std::string_view text, std::size_t at)>;
  /// The records from first to end - 1, which unchangedRunFrom(first) must
  /// cover, whose field lines hold a hit of find, in order. A hit lies within
  /// one line and holds no byte above 128. The run's bytes are searched in
  /// at most mostParts parts side by side (as many as their size makes worth
  /// it), so find may be called on several threads at once.
  std::vector<std::uint32_t> unchangedRecordsWithHit(std::uint32_t first, std::uint32_t end,
                                                     const Finder& find,
                                                     std::size_t mostParts) const;
  /// Calls visit(record, fieldLines(record)) for the records from first to
  /// end - 1, which unchangedRunFrom(first) must cover, in order, without
  /// looking each up.
  void walkUnchanged(std::uint32_t first, std::uint32_t end,
                     const std::function<void(std::uint32_t, std::string_view)>& visit) const;
  /// The first record before end for which visit(record, fields(record))
  /// answers true, visit being asked, in order, about every record typed or
  /// changed since loading and about the loaded records whose field lines
  /// start with a byte of firstBytes (a record without field lines starts
  /// with its separator line); nullopt when it answers true for none.
  std::optional<std::uint32_t> findAmong(
      std::uint32_t end, const std::bitset<256>& firstBytes,
      const std::function<bool(std::uint32_t, FieldReader)>& visit) const;

  friend bool operator==(const RecordTable& table, const std::vector<Record>& records) {
    return table.toRecords() == records;
  }

 private:
  // The store's own code reads the layout through this door (table_layout.h).
  friend class TableLayout;

  // A run of records in table order: loaded records first to first + count - 1,
  // or, with added set, records of the second arena.
  struct Run {
    std::uint32_t first;
    std::uint32_t count;
    bool added;
  };
  // Where a record is: its run's entry and its number within its arena.
  struct Place {
    bool added;
    std::uint32_t number;
    std::size_t run;  // the index of its run
  };
  // Where the last look-up found its record: a hint that any look-up may
  // read and replace, each time whole, so that the const look-ups are safe
  // on several threads at once.
  struct LookupHint {
    std::atomic<std::size_t> run{0};
    LookupHint() = default;
    LookupHint(const LookupHint& other) : run(other.get()) {}
    LookupHint& operator=(const LookupHint& other) {
      set(other.get());
      return *this;
    }
    std::size_t get() const { return run.load(std::memory_order_relaxed); }
    void set(std::size_t value) { run.store(value, std::memory_order_relaxed); }
  };
  Place placeOf(std::uint32_t record) const;
  // The field lines of a record of an arena, and its whole range with the separator line.
  std::string_view loadedLines(std::uint32_t number) const;
  // The field lines of the loaded record that lies from begin to end in the
  // loaded bytes, its separator line left out.
  std::string_view loadedLinesIn(std::uint64_t begin, std::uint64_t end) const {
    const std::size_t separator = loadedLfOnly_ ? 3 : 4;  // the two bytes and the line end
    return std::string_view(loadedBytes_.data() + begin, end - begin - separator);
  }
  std::string_view addedLines(std::uint32_t number) const;
  std::string_view linesOf(Place place) const {
    return place.added ? addedLines(place.number) : loadedLines(place.number);
  }
  // Writes the fields and the separator line into the second arena and
  // returns the record's number there.
  std::uint32_t addRecord(const Record& fields);
  // Appends a record of the second arena in table order.
  void appendAdded(std::uint32_t number);
  // Replaces the record at index by a record of the second arena, or removes it.
  void splice(std::uint32_t record, std::optional<std::uint32_t> replacement);
  // Finds the records of the size bytes at data in place, when every line
  // ends alike, scanning them in at most parts parts; false when a line ends
  // otherwise. From a file (when given) the bytes are read into writable,
  // which is data, as they are scanned; then a failed read sets status, and
  // a file cut short sets size to the bytes there are; both answer false.
  bool loadInPlace(const char* data, std::size_t& size, char* writable, ReadableFile* file,
                   const LoadSettings& settings, Status& status);
  // load, scanned as the settings say.
  static Status loadWith(ReadableFile& file, std::uint32_t columnCount,
                         const LoadSettings& settings, RecordTable& table);
  // fromFile, scanned as the settings say.
  static RecordTable fromFileWith(std::unique_ptr<FileContent> content, std::uint32_t columnCount,
                                  const LoadSettings& settings);
  // loadedOffset of table_layout.h.
  std::optional<std::size_t> loadedOffset(std::uint32_t record) const;
  // Makes the table of the loaded file: its records found in place, or else
  // read line by line.
  void finishLoad(std::unique_ptr<FileContent> file, bool inPlace);
  // Loads content line by line, into the second arena.
  void loadAnyLineEnds(std::string_view content);

  std::unique_ptr<FileContent> loaded_;
  std::string_view loadedBytes_;
  bool loadedLfOnly_ = false;             // whether the loaded lines end in LF alone
  std::uint32_t columnCount_ = 0;         // what loaded records are padded to
  std::string padding_;                   // an empty line per column, then the separator line
  std::unique_ptr<RecordStarts> starts_;  // of the loaded records, marked when short
  std::uint64_t loadedEnd_ = 0;           // just after the last loaded record
  std::optional<std::bitset<256>> loadedSpecialBytes_;
  std::string added_;
  std::vector<std::uint64_t> addedStarts_{0};  // record n is from entry n to n + 1
  std::vector<Run> runs_;
  std::vector<std::uint32_t> runStarts_;  // the table index of each run's first record
  mutable LookupHint lastRun_;
  std::uint32_t size_ = 0;
};

}  // namespace kestrel
