// The files of the POSIX file system: a file being written, in gathered
// writes of a megabyte or so, a file open for reading with pread, and the
// way to a file, through the links that may be followed to a regular file.
// Only the POSIX file system uses them.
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

/// The folder of path, "." for a bare name; and the path up to and
/// including its last slash, "" for a bare name.
std::string folderOf(const std::string& path);
std::string folderPart(const std::string& path);

/// Sets target to the end of the links at path that may be followed: a
/// link is followed only when it belongs to the user or to the owner of the
/// folder that holds it (see FileSystem::resolveLink).
Status resolveLink(const std::string& path, std::string& target);
/// As resolveLink, and refuses what is there unless it is a regular file or
/// nothing, saying what it is; looks without opening anything.
Status resolveRegular(const std::string& path, std::string& target);
/// Opens the regular file at path for reading, through the links that may
/// be followed, and sets fd to it and info to what it is; never waits.
Status openRegular(const std::string& path, int& fd, struct stat& info);
/// Opens the regular file at path itself, for reading, never a link's target
/// (failed with whenALink for a link), and sets info to what it is; refuses
/// what is no regular file, a FIFO or a device opened without blocking.
Status openNoLink(const std::string& path, int& fd, struct stat& info, const char* whenALink);

/// Says what the file of that mode is, when it is not a regular one.
Status notRegular(mode_t mode);

/// The mode that the umask gives a new file: 0666 without the umask's bits.
mode_t umaskMode();
/// Gives the file open at fd, which mine describes, the owner and group (as
/// far as the process may) and then the mode of the file that original describes.
Status givePermissions(int fd, const struct stat& mine, const struct stat& original);
/// FileSystem::givePermissionsOf and narrowPermissions.
Status givePermissionsOf(const std::string& path, const std::string& original);
Status narrowPermissions(const std::string& path, const std::string& original);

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
