// The answers of a Book that end the program, in the words it has always
// used: a read of a file that broke off part-way, and a configuration file
// that is there but cannot be opened. Nothing half-read is ever taken for a
// file's content; what the other answers mean, the screens say in their own
// words.
#pragma once

#include "base/fatal_error.h"
#include "base/status.h"
#include "book/book.h"

namespace kestrel {

/// Whether a load's status is ok; throws FatalError("unable to read from
/// stream") when it is ioError, the read broken off part-way.
inline bool readUnlessBroken(const Status& status) {
  if (status.isIoError()) {
    throw FatalError("unable to read from stream");
  }
  return status.ok();
}

/// book.readConfiguration(); false when there was no file (the defaults then
/// set). Throws FatalError when the file is there but cannot be read: as
/// readUnlessBroken part-way, "Cannot open or create file '<path>'" when it
/// cannot be opened.
inline bool readConfigurationOrEnd(Book& book) {
  const Status status = book.readConfiguration();
  if (status.isNotFound()) {
    return false;
  }
  if (!readUnlessBroken(status)) {
    throw FatalError("Cannot open or create file '" + book.configFilePath() + "'");
  }
  return true;
}

}  // namespace kestrel
