// The file system on POSIX systems. The working folder's lock is a flock on
// the folder itself, so there is no lock file to go stale: the system drops
// the lock with the last descriptor, when the process ends however it ends.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/posix_file.h"

namespace kestrel {

namespace {

using posix::folderOf;
using posix::folderPart;
using posix::identityOf;
using posix::lastFailure;
using posix::lastIoError;
using posix::openRegular;
using posix::resolveRegular;

// Sets content to all that the descriptor gives from where it stands to its
// end; info, its kind and size, sizes the text ahead where it can.
Status readAll(int fd, const struct stat& info, std::string& content) {
  content.clear();
  if (info.st_size > 0) {
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return lastIoError();
    }
    if (got == 0) {
      return Status();
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

class PosixFolderLock : public FolderLock {
 public:
  explicit PosixFolderLock(int fd) : fd_(fd) {}
  ~PosixFolderLock() override { ::close(fd_); }

 private:
  int fd_;
};

// Opens what is at path for reading and sets fd to it and info to what it
// is; refuses a folder.
Status openFile(const std::string& path, int& fd, struct stat& info) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT ? Status::notFound(std::strerror(ENOENT)) : lastFailure();
  }
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Status::failed(std::strerror(EISDIR));
  }
  return Status();
}

// The size from which a replaced file is let go on a thread of its own.
constexpr off_t kLargeFile = off_t{8} << 20;

// A descriptor of the regular file at path when it is large; -1 otherwise.
// Nothing else is opened: opening a device may do something.
int openLargeFile(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kLargeFile) {
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  // What lies at path now, which another program may have put there meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kLargeFile) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Closes fd on a thread that nobody waits for, or here when none can start.
void closeAside(int fd) {
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

class PosixFileSystem : public FileSystem {
 public:
  bool exists(const std::string& path) override {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
  }

  Status readFile(const std::string& path, std::string& content) override {
    int fd = -1;
    struct stat info;
    if (Status opened = openRegular(path, fd, info); !opened.ok()) {
      return opened;
    }
    const Status read = readAll(fd, info, content);
    ::close(fd);
    return read;
  }

  Status identify(const std::string& path, FileIdentity& identity) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
      return errno == ENOENT ? Status::notFound(std::strerror(ENOENT)) : lastFailure();
    }
    if (S_ISDIR(info.st_mode)) {
      return Status::failed(std::strerror(EISDIR));
    }
    identity = identityOf(info);
    return Status();
  }

  Status openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    return open(path, file, false);
  }

  Status openStream(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    return open(path, file, true);
  }

  Status resolveLink(const std::string& path, std::string& target) override {
    return posix::resolveLink(path, target);
  }

  Status checkRegular(const std::string& path) override {
    std::string target;
    return resolveRegular(path, target);
  }

  Status openSpecialFile(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    file.reset();
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
      return Status();
    }
    // Opening a FIFO waits for its reader. Without O_CREAT nothing is made,
    // and without O_TRUNC a file that took its place meanwhile is not cut.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      return lastFailure();
    }
    if (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
      ::close(fd);
      return Status();
    }
    file = posix::writableFile(fd, path);
    return Status();
  }

  // The effective user's rights, as the save's own calls would meet them.
  Status checkWritable(const std::string& path) override {
    if (::faccessat(AT_FDCWD, folderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      return errno == ENOENT ? Status::notFound(std::strerror(ENOENT)) : lastFailure();
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
      return lastFailure();
    }
    return Status();
  }

  Status linkTemporary(const std::string& path, std::string& made) override {
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name =
          temporaryPath(path, static_cast<unsigned long>(::getpid()), 1000000 + serial++);
      if (::link(path.c_str(), name.c_str()) == 0) {
        made = name;
        return Status();
      }
      if (errno != EEXIST) {
        return lastFailure();
      }
    }
    return Status::failed(std::strerror(EEXIST));
  }

  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override {
    // A name of our own next to the target; O_EXCL makes it ours alone, and
    // its owner alone may read it until keepPermissionsOf gives it the mode
    // of the file it replaces, or the umask's for a first file: a private
    // book's bytes are never in a file that others may open.
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path =
          temporaryPath(target, static_cast<unsigned long>(::getpid()), serial++);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        file = posix::writableFile(fd, path);
        return Status();
      }
      if (errno != EEXIST) {
        return lastFailure();
      }
    }
    return Status::failed(std::strerror(EEXIST));
  }

  Status rename(const std::string& from, const std::string& to) override {
    // A large file replaced is held open across the rename and let go on a
    // thread of its own: the system frees its cached pages and its blocks
    // when the last reference goes, which for a file of a hundred megabytes
    // takes tens of milliseconds that the caller need not wait for.
    const int replaced = openLargeFile(to);
    if (::rename(from.c_str(), to.c_str()) != 0) {
      const Status failed = lastFailure();
      if (replaced >= 0) {
        ::close(replaced);
      }
      return failed;
    }
    if (replaced >= 0) {
      closeAside(replaced);
    }
    return Status();
  }

  Status exchange(const std::string& a, const std::string& b) override {
#ifdef RENAME_EXCHANGE
    // Linux 3.15 and later, on the file systems that have it; the others
    // answer EINVAL (ENOSYS an older kernel), having done nothing.
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0
               ? Status()
               : lastFailure();
#else
    (void)a;
    (void)b;
    return Status::failed(std::strerror(ENOTSUP));
#endif
  }

  Status givePermissionsOf(const std::string& path, const std::string& original) override {
    return posix::givePermissionsOf(path, original);
  }

  Status narrowPermissions(const std::string& path, const std::string& original) override {
    return posix::narrowPermissions(path, original);
  }

  Status syncFolder(const std::string& path) override {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      return lastFailure();
    }
    // Some file systems cannot sync a folder at all; that is no failure of ours.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    const Status status = synced ? Status() : lastIoError();
    ::close(fd);
    return status;
  }

  Status remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? Status() : lastFailure();
  }

  Status listBeside(const std::string& path, std::vector<std::string>& entries) override {
    entries.clear();
    DIR* folder = ::opendir(folderOf(path).c_str());
    if (folder == nullptr) {
      return lastFailure();
    }
    const std::string prefix = folderPart(path);
    while (const dirent* entry = ::readdir(folder)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        entries.push_back(prefix + std::string(name));
      }
    }
    ::closedir(folder);
    return Status();
  }

  // The folder itself is locked: a POSIX system needs no lock file.
  Status lockFolder(const std::string& folder, const std::string&,
                    std::unique_ptr<FolderLock>& lock) override {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      return lastFailure();
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) {
        continue;
      }
      const Status refused = errno == EWOULDBLOCK ? Status::heldElsewhere() : lastFailure();
      ::close(fd);
      return refused;
    }
    lock = std::make_unique<PosixFolderLock>(fd);
    return Status();
  }

 private:
  // Opens the file at path for reading: a regular file, or for a stream
  // also a pipe, say, which has no size to read by. That is read through
  // the descriptor open now, so that no writer finds it without a reader.
  static Status open(const std::string& path, std::unique_ptr<ReadableFile>& file, bool stream) {
    int fd = -1;
    struct stat info;
    if (Status opened = stream ? openFile(path, fd, info) : openRegular(path, fd, info);
        !opened.ok()) {
      return opened;
    }
    file = S_ISREG(info.st_mode) ? posix::readableFile(fd, identityOf(info))
                                 : posix::streamFile(fd, identityOf(info));
    return Status();
  }
};

}  // namespace

FileSystem& systemFileSystem() {
  static PosixFileSystem files;
  return files;
}

void preparePages(char* data, std::size_t length) {
#ifdef MADV_POPULATE_WRITE
  // Linux 5.14 and later; an older one answers EINVAL, and the pages come one fault at a time.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(data) + length;
  (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)length;
#endif
}

void preferLargePages(char* data, std::size_t length) {
#ifdef MADV_HUGEPAGE
  // Only the whole large pages inside the bytes; the ends keep small ones.
  constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + length) & ~(kLargePage - 1);
  if (end > begin) {
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)length;
#endif
}

std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder == "." ? name : folder + "/" + name;
}

}  // namespace kestrel
