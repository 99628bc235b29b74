#include "tools/csv_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "tools/csv.h"

namespace kestrel::csv {

void RowReader::makeRoom(std::size_t size) {
  // Each byte read adds one byte to the row, a delimiter two (the CR LF that
  // ends a field), and a block copy may write sixteen bytes past its end.
  reading_ = size;
  const std::size_t needed = size_ + 2 * size + 2 * kBlockBytes;
  if (bytes_.capacity() < needed) {
    bytes_.reserve(std::max(needed, 2 * bytes_.capacity()));
  }
}

std::size_t RowReader::readPlainFields(std::string_view bytes, std::size_t at, const OnRow& onRow) {
  const char* const text = bytes.data();
  const std::size_t size = bytes.size();
  // A field begins here unless one goes on from the bytes before.
  if (state_ != State::kPlain) {
    if (text[at] == '"') {
      beginField();
      quotedCr_ = false;
      state_ = State::kQuoted;
      return at + 1;
    }
    beginField();
    state_ = State::kPlain;
  }
  std::size_t from = at;  // the field's text not yet copied
  for (std::size_t base = at; base < size; base += 64) {
    std::uint64_t bits = 0;
    if (size >= kBlockBytes) {
      bits = stops_.stopBits(bytes, base);
    } else {
      for (std::size_t i = base; i < size; ++i) {
        bits |= std::uint64_t{stops_.isStop(text[i])} << (i - base);
      }
    }
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t stop = base + static_cast<std::size_t>(std::countr_zero(bits));
      if (stop < from) {
        continue;  // the LF of a CR LF
      }
      copyText(bytes_.data() + size_, text + from, stop - from, text + size);
      size_ += stop - from;
      const char c = text[stop];
      if (c == '"') {
        throw CsvError(fieldLine_, "a quote inside a field that does not begin with one",
                       fieldNumber());
      }
      endField();
      from = stop + 1;
      if (c == delimiter_) {
        state_ = State::kFieldStart;
      } else {
        endRow(onRow);
        state_ = State::kRowStart;
        if (c == '\r') {
          if (from == size) {
            state_ = State::kAfterCr;  // an LF may begin the next bytes
            return size;
          }
          from += text[from] == '\n' ? 1 : 0;
        }
      }
      if (from == size) {
        return size;
      }
      if (text[from] == '"') {
        beginField();
        quotedCr_ = false;
        state_ = State::kQuoted;
        return from + 1;
      }
      beginField();
      state_ = State::kPlain;
    }
  }
  copyText(bytes_.data() + size_, text + from, size - from, text + size);
  size_ += size - from;
  return size;
}

const char* RowReader::readQuoted(const char* data, const char* end) {
  // Inside quotes only a quote stops the field; line ends are counted.
  char* out = bytes_.data() + size_;
  while (data < end) {
    const char* const start = data;
    data = stops_.copyUpToStop(begin_, data, end, out);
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
      fieldBreaks_ = true;
    }
    quotedCr_ = c == '\r';
  }
  size_ = static_cast<std::size_t>(out - bytes_.data());
  return data;
}

void RowReader::endRow(const OnRow& onRow) {
  ++line_;
  row_.bytes_ = bytes_.data() + kept_;
  onRow(row_);
  row_.fields_.clear();
  row_.suspect_ = false;
  size_ = kept_;
}

void RowReader::add(std::string_view text) {
  // The rows the rest of the read makes need the room makeRoom gave them.
  const std::size_t needed = kept_ + text.size() + 2 * reading_ + 2 * kBlockBytes;
  if (bytes_.capacity() < needed) {
    bytes_.reserve(std::max(needed, 2 * bytes_.capacity()));
  }
  std::memcpy(bytes_.data() + kept_, text.data(), text.size());
  kept_ += text.size();
}

void RowReader::read(std::string_view bytes, const OnRow& onRow) {
  const char* const end = bytes.data() + bytes.size();
  begin_ = bytes.data();
  makeRoom(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const char* data = bytes.data() + at;
    switch (state_) {
      case State::kAfterCr:
        state_ = State::kRowStart;
        at += *data == '\n' ? 1 : 0;  // CR LF is one line end
        continue;
      case State::kRowStart:
      case State::kFieldStart:
      case State::kPlain:
        at = readPlainFields(bytes, at, onRow);
        continue;
      case State::kQuoted:
        data = readQuoted(data, end);
        if (data < end) {
          ++data;
          state_ = State::kQuoteInQuoted;
        }
        at = static_cast<std::size_t>(data - bytes.data());
        continue;
      case State::kQuoteInQuoted:
        if (*data == '"') {
          bytes_.data()[size_++] = '"';  // a doubled quote stands for one
          quotedCr_ = false;
          state_ = State::kQuoted;
          ++at;
          continue;
        }
        if (*data != delimiter_ && *data != '\r' && *data != '\n') {
          throw CsvError(fieldLine_, "text after the closing quote of a field", fieldNumber());
        }
        // The field ends at the delimiter or line end, which the plain
        // fields' reading takes as if after a plain field.
        state_ = State::kPlain;
        at = readPlainFields(bytes, at, onRow);
        continue;
    }
  }
}

void RowReader::restart() {
  state_ = State::kRowStart;
  line_ = 1;
  fieldLine_ = 1;
  fieldBreaks_ = false;
  quotedCr_ = false;
  clearKept();
  row_.fields_.clear();
  row_.suspect_ = false;
}

void RowReader::finish(const OnRow& onRow) {
  switch (state_) {
    case State::kQuoted:
      throw CsvError(fieldLine_, "a quoted field is not closed", fieldNumber());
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
