// The file system on POSIX systems. The working folder's lock is a flock on
// the folder itself, so there is no lock file to go stale: the system drops
// the lock with the last descriptor, when the process ends however it ends.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace kestrel {

namespace {

// The system's description of the last failure.
Status lastFailure() {
  return Status::failed(std::strerror(errno));
}

Status lastIoError() {
  return Status::ioError(std::strerror(errno));
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path up to and including its last slash; "" for a bare name.
std::string folderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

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

class PosixFile : public WritableFile {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { (void)close(); }

  const std::string& path() const override { return path_; }

  Status keepPermissionsOf(const std::string& original) override {
    struct stat old;
    if (::stat(original.c_str(), &old) != 0) {
      // A new file: the umask decided its mode.
      return errno == ENOENT ? Status() : lastFailure();
    }
    struct stat mine;
    if (::fstat(fd_, &mine) != 0) {
      return lastFailure();
    }
    // Owner and group first, as a change of owner may clear set-id bits that
    // the mode then restores. Only a privileged process may give a file away;
    // any other keeps at least the group when it belongs to it.
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
        ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
      if (errno != EPERM) {
        return lastFailure();
      }
      if (mine.st_gid != old.st_gid && ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0 &&
          errno != EPERM) {
        return lastFailure();
      }
    }
    return ::fchmod(fd_, old.st_mode & 07777) == 0 ? Status() : lastFailure();
  }

  Status append(std::string_view data) override {
    std::vector<iovec> vectors;
    if (!data.empty()) {
      vectors.push_back(iovec{const_cast<char*>(data.data()), data.size()});
    }
    return writeVectors(vectors);
  }

  // The pieces in gathered writes of a megabyte or so each: one write of a
  // whole large file now and then stalled for several times as long as the
  // same bytes written a megabyte at a time (the benchmark's insert row).
  Status appendPieces(const std::vector<std::string_view>& pieces) override {
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (std::string_view piece : pieces) {
      for (; !piece.empty(); piece.remove_prefix(std::min(piece.size(), kSliceBytes))) {
        vectors.push_back(
            iovec{const_cast<char*>(piece.data()), std::min(piece.size(), kSliceBytes)});
      }
    }
    return writeVectors(vectors);
  }

  Status sync() override { return ::fsync(fd_) == 0 ? Status() : lastIoError(); }

  Status close() override {
    if (fd_ < 0) {
      return Status();
    }
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? Status() : lastIoError();
  }

 private:
  static constexpr std::size_t kSliceBytes = std::size_t{1} << 20;
  // The bytes written before the disk is asked to begin writing them.
  static constexpr std::uint64_t kWriteBackBytes = std::uint64_t{8} << 20;

  // Asks the disk to begin writing what was written so far, once there is
  // enough of it, so that the sync at the end waits for the last bytes only
  // instead of the whole file. Only a hint: the sync alone makes the file safe.
  void startWriteBack(std::uint64_t wrote) {
    written_ += wrote;
#ifdef __linux__
    if (written_ - writtenBack_ >= kWriteBackBytes) {
      (void)::sync_file_range(fd_, static_cast<off_t>(writtenBack_),
                              static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
      writtenBack_ = written_;
    }
#endif
  }

  // Writes the pieces in gathered writes of at most a slice each, but for a
  // single larger piece.
  Status writeVectors(std::vector<iovec>& vectors) {
    std::size_t next = 0;
    while (next < vectors.size()) {
      // As many pieces as make a slice, and at least one.
      int count = 0;
      for (std::size_t bytes = 0;
           next + count < vectors.size() && count < IOV_MAX &&
           (count == 0 || bytes + vectors[next + count].iov_len <= kSliceBytes);
           ++count) {
        bytes += vectors[next + count].iov_len;
      }
      const ssize_t wrote = ::writev(fd_, &vectors[next], count);
      if (wrote < 0 && errno == EINTR) {
        continue;
      }
      if (wrote < 0) {
        return lastIoError();
      }
      if (wrote == 0) {
        return Status::ioError(std::strerror(ENOSPC));
      }
      startWriteBack(static_cast<std::uint64_t>(wrote));
      // Step over what was written; a short write leaves part of a piece.
      for (std::size_t done = static_cast<std::size_t>(wrote); done > 0;) {
        iovec& vector = vectors[next];
        if (done >= vector.iov_len) {
          done -= vector.iov_len;
          ++next;
        } else {
          vector.iov_base = static_cast<char*>(vector.iov_base) + done;
          vector.iov_len -= done;
          done = 0;
        }
      }
    }
    return Status();
  }

  int fd_;
  std::string path_;
  std::uint64_t written_ = 0;      // the bytes appended
  std::uint64_t writtenBack_ = 0;  // those the disk was asked to write
};

// The identity of the version of a file that info describes.
FileIdentity identityOf(const struct stat& info) {
  return FileIdentity{
      static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
      static_cast<std::uint64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// A file open for reading, read with pread, which threads may call at once.
// Its identity is its descriptor's, so no other file can slip in between
// the look at it and the read.
class PosixReadableFile : public ReadableFile {
 public:
  PosixReadableFile(int fd, const FileIdentity& identity) : fd_(fd), identity_(identity) {}
  ~PosixReadableFile() override { ::close(fd_); }
  PosixReadableFile(const PosixReadableFile&) = delete;
  PosixReadableFile& operator=(const PosixReadableFile&) = delete;

  const FileIdentity& identity() const override { return identity_; }

  Status readAt(std::uint64_t offset, char* into, std::size_t length, std::size_t& got) override {
    got = 0;
    while (got < length) {
      const std::size_t wanted = std::min<std::size_t>(length - got, std::size_t{1} << 30);
      const ssize_t read = ::pread(fd_, into + got, wanted, static_cast<off_t>(offset + got));
      if (read < 0 && errno == EINTR) {
        continue;
      }
      if (read < 0) {
        return lastIoError();
      }
      if (read == 0) {
        break;
      }
      got += static_cast<std::size_t>(read);
    }
    return Status();
  }

  bool unchanged() override {
    struct stat now;
    return ::fstat(fd_, &now) == 0 && identityOf(now) == identity_;
  }

 private:
  int fd_;
  FileIdentity identity_;
};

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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return errno == ENOENT ? Status::notFound() : lastFailure();
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      ::close(fd);
      return Status::failed(std::strerror(EISDIR));
    }
    const Status read = readAll(fd, info, content);
    ::close(fd);
    return read;
  }

  Status identify(const std::string& path, FileIdentity& identity) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
      return errno == ENOENT ? Status::notFound() : lastFailure();
    }
    if (S_ISDIR(info.st_mode)) {
      return Status::failed(std::strerror(EISDIR));
    }
    identity = identityOf(info);
    return Status();
  }

  Status openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return errno == ENOENT ? Status::notFound() : lastFailure();
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      ::close(fd);
      return Status::failed(std::strerror(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
      // A pipe, say, has no size to read by: it is read whole, through the
      // descriptor open now, so that no writer finds it without a reader.
      std::string text;
      const Status read = readAll(fd, info, text);
      ::close(fd);
      if (read.ok()) {
        file = readWhole(identityOf(info), std::move(text));
      }
      return read;
    }
    file = std::make_unique<PosixReadableFile>(fd, identityOf(info));
    return Status();
  }

  Status resolveLink(const std::string& path, std::string& target) override {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
      struct stat info;
      if (::lstat(current.c_str(), &info) != 0) {
        if (errno != ENOENT) {
          return lastFailure();
        }
        target = current;  // nothing there yet: a save creates it
        return Status();
      }
      if (!S_ISLNK(info.st_mode)) {
        target = current;
        return Status();
      }
      // Some file systems give a link no size; a path is never longer than 4096.
      std::string link(std::max<std::size_t>(static_cast<std::size_t>(info.st_size), 4096) + 1,
                       '\0');
      const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
      if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) {
        return Status::failed("the link changed while it was read");
      }
      link.resize(static_cast<std::size_t>(length));
      // A relative target is relative to the folder that holds the link.
      current = link.front() == '/' ? link : folderPart(current) + link;
    }
    return Status::failed(std::strerror(ELOOP));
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
    file = std::make_unique<PosixFile>(fd, path);
    return Status();
  }

  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override {
    // A name of our own next to the target; O_EXCL makes it ours alone, and
    // the usual mode lets the umask decide the permissions, as for any file.
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path =
          temporaryPath(target, static_cast<unsigned long>(::getpid()), serial++);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        file = std::make_unique<PosixFile>(fd, path);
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
};

}  // namespace

FileSystem& systemFileSystem() {
  static PosixFileSystem files;
  return files;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder == "." ? name : folder + "/" + name;
}

}  // namespace kestrel
