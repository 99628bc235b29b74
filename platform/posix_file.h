// The files of the POSIX file system: a file being written, in gathered
// writes of a megabyte or so, and a file open for reading with pread. Only
// the POSIX file system uses them.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace kestrel::posix {

/// The system's description of the last failure, as a failure or as an
/// input or output error.
Status lastFailure();
Status lastIoError();

/// The identity of the version of a file that info describes.
FileIdentity identityOf(const struct stat& info);

/// The file open for writing at fd, named path, which it closes.
std::unique_ptr<WritableFile> writableFile(int fd, std::string path);

/// The file open for reading at fd, of that identity, which it closes.
std::unique_ptr<ReadableFile> readableFile(int fd, const FileIdentity& identity);

/// The pipe or device open for reading at fd, read in order as its bytes
/// come (see FileSystem::openStream), which it closes.
std::unique_ptr<ReadableFile> streamFile(int fd, const FileIdentity& identity);

}  // namespace kestrel::posix
