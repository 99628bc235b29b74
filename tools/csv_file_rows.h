// The export straight from the record file, as a cat of it would read it: the
// file is read in chunks side by side, and each chunk's records become rows,
// handed on in order, without the records ever being loaded. A chunk owns
// the records that begin in it (a record begins where the file does and
// after each separator line), and reads on past its end to its last
// record's separator line. The lines are those a loaded table would hold:
// each line a field, a separator line ending a record, the lines after the
// last separator line one more record unless they are all empty. A file
// with a line ending in a lone CR is not read this way (NotPlainFile).
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/file_system.h"

namespace kestrel::csv {

struct Progress;

/// The most fields a record of the file has; reads the whole file, in
/// chunks side by side. Throws NotPlainFile, and ReadError when a read
/// fails.
std::size_t fileRowWidth(ReadableFile& file);

/// Hands the rows of the file's records, each padded with empty fields to
/// width, to write, in order, a chunk at a time; stops when write answers
/// false, and answers false then. Throws WiderRecord for a record with more
/// fields than width, NotPlainFile, and ReadError when a read fails. Given
/// progress, its bytes and records move on a chunk at a time.
bool writeFileRows(ReadableFile& file, std::size_t width, char delimiter,
                   const std::function<bool(std::string_view rows)>& write,
                   Progress* progress = nullptr);

}  // namespace kestrel::csv
