// The permissions of the POSIX file system's files: the mode the umask
// gives a new file, and the owner, group and mode one file takes from
// another, so that no file of a book's folder is readable by more people
// than the book itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/posix_file.h"

namespace kestrel::posix {

namespace {

// Sets mask to the umask as Linux tells it in the process's status; false
// where the system does not tell it there.
bool umaskFromStatus(mode_t& mask) {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  char bytes[4096];
  const ssize_t got = ::read(fd, bytes, sizeof bytes);
  ::close(fd);
  const std::string_view status(bytes, got > 0 ? static_cast<std::size_t>(got) : 0);
  std::size_t at = status.find("\nUmask:");
  if (at == std::string_view::npos) {
    return false;
  }
  at += 7;
  while (at < status.size() && (status[at] == '\t' || status[at] == ' ')) {
    ++at;
  }
  const std::size_t first = at;
  for (mask = 0; at < status.size() && status[at] >= '0' && status[at] <= '7'; ++at) {
    mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(status[at] - '0'));
  }
  return at > first;
}

// Opens the regular file at path itself, never a link's target, to change
// its permissions, and sets info to what it is.
Status openItself(const std::string& path, int& fd, struct stat& info) {
  return openNoLink(path, fd, info, "a symbolic link, whose target is not changed");
}

// Sets fd's file to the mode and makes the change durable, so that a power
// cut cannot bring back a wider one; closes fd.
Status changeMode(int fd, mode_t mode) {
  const Status status = ::fchmod(fd, mode) != 0 ? lastFailure()
                        : ::fsync(fd) != 0      ? lastIoError()
                                                : Status();
  ::close(fd);
  return status;
}

}  // namespace

mode_t umaskMode() {
  // umask() tells the mask only by setting one: for that moment a file that
  // another thread creates would get the wrong mode. Linux tells it without.
  mode_t mask = 0;
  if (!umaskFromStatus(mask)) {
    mask = ::umask(0);
    ::umask(mask);
  }
  return 0666 & ~mask;
}

Status givePermissions(int fd, const struct stat& mine, const struct stat& original) {
  // Owner and group first, as a change of owner may clear set-id bits that
  // the mode then restores. Only a privileged process may give a file away;
  // any other keeps at least the group when it belongs to it.
  bool changed = false;
  if (mine.st_uid != original.st_uid || mine.st_gid != original.st_gid) {
    if (::fchown(fd, original.st_uid, original.st_gid) == 0) {
      changed = true;
    } else if (errno != EPERM) {
      return lastFailure();
    } else if (mine.st_gid != original.st_gid) {
      if (::fchown(fd, static_cast<uid_t>(-1), original.st_gid) == 0) {
        changed = true;
      } else if (errno != EPERM) {
        return lastFailure();
      }
    }
  }
  // A file that already has the mode is left as it is: it may be another's,
  // whose mode this process may not set.
  if (!changed && (mine.st_mode & 07777) == (original.st_mode & 07777)) {
    return Status();
  }
  return ::fchmod(fd, original.st_mode & 07777) == 0 ? Status() : lastFailure();
}

Status givePermissionsOf(const std::string& path, const std::string& original) {
  struct stat old;
  if (::stat(original.c_str(), &old) != 0) {
    return lastFailure();
  }
  int fd = -1;
  struct stat mine;
  if (Status status = openItself(path, fd, mine); !status.ok()) {
    return Status::failed(status.description());
  }
  if (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid &&
      (mine.st_mode & 07777) == (old.st_mode & 07777)) {
    ::close(fd);
    return Status();
  }
  if (Status status = givePermissions(fd, mine, old); !status.ok()) {
    ::close(fd);
    return status;
  }
  const Status synced = ::fsync(fd) == 0 ? Status() : lastIoError();
  ::close(fd);
  return synced;
}

Status narrowPermissions(const std::string& path, const std::string& original) {
  struct stat like;
  if (::stat(original.c_str(), &like) != 0) {
    return errno == ENOENT ? Status() : lastFailure();
  }
  int fd = -1;
  struct stat mine;
  if (Status status = openItself(path, fd, mine); !status.ok()) {
    return status.isNotFound() ? Status() : status;
  }
  const mode_t mode = mine.st_mode & 07777;
  const mode_t narrowed = mode & ~(0777 & ~like.st_mode);
  if (mine.st_uid != ::geteuid() || narrowed == mode) {
    ::close(fd);
    return Status();
  }
  return changeMode(fd, narrowed);
}

}  // namespace kestrel::posix
