#include "platform/posix_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kestrel::posix {

Status lastFailure() {
  return Status::failed(std::strerror(errno));
}

Status lastIoError() {
  return Status::ioError(std::strerror(errno));
}

namespace {

constexpr char kForeignLink[] = "a symbolic link of another user's, which is not followed";

// Whether the symbolic link at path, which info describes, may be followed:
// when it belongs to the user or to the owner of the folder that holds it.
// Linux's fs.protected_symlinks applies the same rule in sticky folders that
// everyone may write; here it holds in every folder, so that another user
// who may write the folder cannot lead a save, a read or a removal anywhere.
bool mayFollow(const std::string& path, const struct stat& info) {
  if (info.st_uid == ::geteuid()) {
    return true;
  }
  struct stat folder;
  return ::stat(folderOf(path).c_str(), &folder) == 0 && folder.st_uid == info.st_uid;
}

class PosixFile : public WritableFile {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { (void)close(); }

  const std::string& path() const override { return path_; }

  Status keepPermissionsOf(const std::string& original) override {
    struct stat old;
    if (::stat(original.c_str(), &old) != 0) {
      // A first file: the mode the umask gives any new file.
      return errno != ENOENT                   ? lastFailure()
             : ::fchmod(fd_, umaskMode()) == 0 ? Status()
                                               : lastFailure();
    }
    struct stat mine;
    if (::fstat(fd_, &mine) != 0) {
      return lastFailure();
    }
    return givePermissions(fd_, mine, old);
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

// A file open for reading, read with pread, which threads may call at once.
// Its identity is its descriptor's, so no other file can slip in between
// the look at it and the read. Or a pipe or a device, read in order as its
// bytes come (a stream): nothing but the reading tells where it ends, and
// one version is all there is.
class PosixReadableFile : public ReadableFile {
 public:
  PosixReadableFile(int fd, const FileIdentity& identity, bool stream)
      : fd_(fd), identity_(identity), stream_(stream) {
    if (stream) {
      identity_.size = 0;  // not known
    }
  }
  ~PosixReadableFile() override { ::close(fd_); }
  PosixReadableFile(const PosixReadableFile&) = delete;
  PosixReadableFile& operator=(const PosixReadableFile&) = delete;

  const FileIdentity& identity() const override { return identity_; }

  Status readAt(std::uint64_t offset, char* into, std::size_t length, std::size_t& got) override {
    got = 0;
    if (stream_ && offset != position_) {
      return Status::ioError("a pipe is read in order");
    }
    while (got < length) {
      const std::size_t wanted = std::min<std::size_t>(length - got, std::size_t{1} << 30);
      const ssize_t read = stream_
                               ? ::read(fd_, into + got, wanted)
                               : ::pread(fd_, into + got, wanted, static_cast<off_t>(offset + got));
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
    if (stream_) {
      position_ += got;  // read by one thread alone, unlike a file's pread
    }
    return Status();
  }

  bool unchanged() override {
    struct stat now;
    return stream_ || (::fstat(fd_, &now) == 0 && identityOf(now) == identity_);
  }

 private:
  int fd_;
  FileIdentity identity_;
  bool stream_;
  std::uint64_t position_ = 0;  // where the last read ended: a stream's next read begins there
};

}  // namespace

Status notRegular(mode_t mode) {
  const char* kind = S_ISDIR(mode)                    ? "a folder"
                     : S_ISFIFO(mode)                 ? "a FIFO"
                     : S_ISSOCK(mode)                 ? "a socket"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                      : "something else";
  return Status::failed(std::string(kind) + ", not a regular file");
}

FileIdentity identityOf(const struct stat& info) {
  return FileIdentity{
      static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
      static_cast<std::uint64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::unique_ptr<WritableFile> writableFile(int fd, std::string path) {
  return std::make_unique<PosixFile>(fd, std::move(path));
}

std::unique_ptr<ReadableFile> readableFile(int fd, const FileIdentity& identity) {
  return std::make_unique<PosixReadableFile>(fd, identity, false);
}

std::unique_ptr<ReadableFile> streamFile(int fd, const FileIdentity& identity) {
  return std::make_unique<PosixReadableFile>(fd, identity, true);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string folderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

Status resolveLink(const std::string& path, std::string& target) {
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
    if (!mayFollow(current, info)) {
      return Status::failed(kForeignLink);
    }
    // Some file systems give a link no size; a path is never longer than 4096.
    std::string link(std::max<std::size_t>(static_cast<std::size_t>(info.st_size), 4096) + 1, '\0');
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

Status resolveRegular(const std::string& path, std::string& target) {
  if (Status status = resolveLink(path, target); !status.ok()) {
    return status;
  }
  struct stat info;
  if (::lstat(target.c_str(), &info) != 0) {
    return errno == ENOENT ? Status() : lastFailure();
  }
  return S_ISREG(info.st_mode) ? Status() : notRegular(info.st_mode);
}

Status openNoLink(const std::string& path, int& fd, struct stat& info, const char* whenALink) {
  fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT  ? Status::notFound()
           : errno == ELOOP ? Status::failed(whenALink)
                            : lastFailure();
  }
  if (::fstat(fd, &info) != 0) {
    const Status failure = lastFailure();
    ::close(fd);
    return failure;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return notRegular(info.st_mode);
  }
  return Status();
}

// A FIFO or a device that takes the file's place between the look and the
// open is opened without blocking and then refused, and a link that takes
// it is not followed.
Status openRegular(const std::string& path, int& fd, struct stat& info) {
  std::string target;
  if (Status status = resolveRegular(path, target); !status.ok()) {
    return status;
  }
  return openNoLink(target, fd, info, "the link changed while it was read");
}

}  // namespace kestrel::posix
