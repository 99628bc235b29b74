#include "tools/csv_reader.h"

#include "tools/csv.h"

namespace kestrel::csv {

void RowReader::makeRoom(std::size_t size) {
  // Each byte read adds one byte to the row, a delimiter two (the CR LF that
  // ends a field), and a block copy may write sixteen bytes past its end.
  const std::size_t needed = size_ + 2 * size + 2 * kBlockBytes;
  if (bytes_.size() < needed) {
    bytes_.resize(std::max(needed, 2 * bytes_.size()));
  }
}

const char* RowReader::readPlain(const char* data, const char* end) {
  char* out = bytes_.data() + size_;
  data = stops_.copyUpToStop(data, end, out);
  size_ = static_cast<std::size_t>(out - bytes_.data());
  return data;
}

const char* RowReader::readQuoted(const char* data, const char* end) {
  // Inside quotes only a quote stops the field; line ends are counted.
  char* out = bytes_.data() + size_;
  while (data < end) {
    const char* const start = data;
    data = stops_.copyUpToStop(data, end, out);
    if (data != start) {
      quotedCr_ = false;
    }
    if (data == end || *data == '"') {
      break;
    }
    const char c = *data++;
    *out++ = c;
    if (c == '\r' || (c == '\n' && !quotedCr_)) {
      ++line_;
      fieldBreaks_ = 1;
    }
    quotedCr_ = c == '\r';
  }
  size_ = static_cast<std::size_t>(out - bytes_.data());
  return data;
}

void RowReader::endField() {
  row_.ends_.push_back(size_);
  row_.lines_.push_back(fieldLine_);
  row_.breaks_.push_back(fieldBreaks_);
  bytes_[size_] = '\r';
  bytes_[size_ + 1] = '\n';
  size_ += 2;
}

void RowReader::endRow(const OnRow& onRow) {
  ++line_;
  row_.bytes_ = bytes_.data();
  onRow(row_);
  row_.ends_.clear();
  row_.lines_.clear();
  row_.breaks_.clear();
  size_ = 0;
}

void RowReader::read(std::string_view bytes, const OnRow& onRow) {
  const char* data = bytes.data();
  const char* const end = data + bytes.size();
  makeRoom(bytes.size());
  while (data < end) {
    switch (state_) {
      case State::kAfterCr:
        if (*data == '\n') {
          ++data;  // CR LF is one line end
        }
        state_ = State::kRowStart;
        continue;
      case State::kRowStart:
      case State::kFieldStart:
        fieldLine_ = line_;
        fieldBreaks_ = 0;
        if (*data == '"') {
          ++data;
          quotedCr_ = false;
          state_ = State::kQuoted;
          continue;
        }
        state_ = State::kPlain;
        [[fallthrough]];
      case State::kPlain:
        data = readPlain(data, end);
        if (data == end) {
          continue;
        }
        if (*data == '"') {
          throw CsvError(line_, "a quote inside a field that does not begin with one");
        }
        break;  // the field ends at the delimiter or line end at data
      case State::kQuoted:
        data = readQuoted(data, end);
        if (data < end) {
          ++data;
          state_ = State::kQuoteInQuoted;
        }
        continue;
      case State::kQuoteInQuoted:
        if (*data == '"') {
          bytes_[size_++] = '"';  // a doubled quote stands for one
          ++data;
          state_ = State::kQuoted;
          continue;
        }
        if (*data != delimiter_ && *data != '\r' && *data != '\n') {
          throw CsvError(fieldLine_, "text after the closing quote of a field");
        }
        break;  // the field ends at the delimiter or line end at data
    }
    // A field ends at data: at the delimiter, or at a line end, which ends its row.
    endField();
    const char stop = *data++;
    if (stop == delimiter_) {
      state_ = State::kFieldStart;
      continue;
    }
    endRow(onRow);
    state_ = stop == '\r' ? State::kAfterCr : State::kRowStart;
  }
}

void RowReader::finish(const OnRow& onRow) {
  switch (state_) {
    case State::kQuoted:
      throw CsvError(fieldLine_, "a quoted field is not closed");
    case State::kFieldStart:  // after a delimiter: an empty last field
    case State::kPlain:
    case State::kQuoteInQuoted:
      makeRoom(0);
      endField();
      endRow(onRow);
      state_ = State::kRowStart;
      return;
    case State::kRowStart:
    case State::kAfterCr:
      return;
  }
}

}  // namespace kestrel::csv
