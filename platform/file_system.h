// The file system as the program sees it: whole-file reads into memory the
// program owns, the identity of a file's version, files written through a
// temporary file and renamed into place, removal, and the lock that keeps a
// second copy of the program out of a working folder. One
// implementation per system (file_system_posix.cc, file_system_windows.cc);
// tests wrap it to inject failures.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace kestrel {

/// A new file being written; closed (if still open) when destroyed.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  /// The path the file was created at.
  virtual const std::string& path() const = 0;
  /// Gives the file, before anything is written to it, the permission bits,
  /// and where the process may the owner and group, of the file at original;
  /// the mode that the umask gives a new file when there is no such file.
  virtual Status keepPermissionsOf(const std::string& original) = 0;
  /// Appends all the bytes.
  virtual Status append(std::string_view data) = 0;
  /// Appends the pieces one after the other. A system may hand them over in one call.
  virtual Status appendPieces(const std::vector<std::string_view>& pieces) {
    for (const std::string_view piece : pieces) {
      if (Status status = append(piece); !status.ok()) {
        return status;
      }
    }
    return Status();
  }
  /// Forces the written bytes to the device.
  virtual Status sync() = 0;
  /// Closes the file; a second close does nothing.
  virtual Status close() = 0;
};

/// What tells one version of a file from another: the device and the file's
/// number on it, its size and the time it was last written. A program that
/// renames a new file into place changes the number; one that rewrites the
/// file where it lies changes the size or the time.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t written = 0;  // in the system's own units
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// A file's whole content, read into memory the program owns: nothing another
/// process does to the file afterwards changes it.
class FileContent {
 public:
  virtual ~FileContent() = default;
  virtual std::string_view bytes() const = 0;
};

/// File content held in memory.
class FileContentInMemory : public FileContent {
 public:
  explicit FileContentInMemory(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string_view bytes() const override { return bytes_; }

 private:
  std::string bytes_;
};

/// Asks the system to back the length bytes at data with large pages where
/// it can (2 MiB ones on Linux): fresh memory for a large file is then handed
/// out and zeroed a large page at a time, not 512 small pages one fault each.
/// Only a hint: where the system has none to spare, small pages serve.
void preferLargePages(char* data, std::size_t length);

/// Memory for a file's bytes, filled by reads; its content is the bytes up
/// to its size. Large pages where the system offers them.
class FileBuffer : public FileContent {
 public:
  explicit FileBuffer(std::size_t capacity)
      : data_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {
    preferLargePages(data_.get(), capacity_);
  }

  char* data() { return data_.get(); }
  std::size_t capacity() const { return capacity_; }
  /// Makes the first size bytes, at most the capacity, the content.
  void setSize(std::size_t size) { size_ = size < capacity_ ? size : capacity_; }
  std::string_view bytes() const override { return std::string_view(data_.get(), size_); }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

/// Has the system give the pages of the length bytes at data at once, before
/// a read fills them: the pages of fresh memory are otherwise handed out one
/// fault at a time as the read first writes each. Only a hint: where the
/// system cannot, the read takes its pages one fault at a time.
void preparePages(char* data, std::size_t length);

/// A file open for reading: its bytes are read where they lie, into memory
/// the caller owns, by as many threads at once as like.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  /// The version of the file that was opened; its size is what there is to read.
  virtual const FileIdentity& identity() const = 0;
  /// Reads up to length bytes from offset into into, setting got to how many
  /// were read: fewer only where the file ends (it may have been cut short
  /// since it was opened). ioError when the read fails.
  virtual Status readAt(std::uint64_t offset, char* into, std::size_t length, std::size_t& got) = 0;
  /// Whether the file is still the version that was opened, as far as its
  /// identity tells: another program may have written it meanwhile.
  virtual bool unchanged() = 0;
};

/// A file read whole at once, as a pipe or a device is read: what was read
/// is the one version of it there is, which nothing can change.
std::unique_ptr<ReadableFile> readWhole(const FileIdentity& identity, std::string text);

/// A lock held on a folder until destroyed; the system drops it when the
/// process ends, however it ends.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

/// The seam between the program and the disk. Every call answers with a
/// Status: ok; notFound when nothing exists at the path; heldElsewhere when
/// another process holds it; failed with the system's description when the
/// call could not begin (nothing was changed); and ioError when a read or a
/// write failed part-way.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// True when anything, a file or a folder, exists at the path.
  virtual bool exists(const std::string& path) = 0;
  /// Sets content to the whole content of a file; failed when it cannot be
  /// opened as a file, ioError when reading fails part-way.
  virtual Status readFile(const std::string& path, std::string& content) = 0;
  /// Sets identity to that of the version of the file at path (through a
  /// symbolic link, of its target); notFound when there is no file.
  virtual Status identify(const std::string& path, FileIdentity& identity) = 0;
  /// Opens the file at path (through a link that resolveLink follows, its
  /// target) for reading; the same answers as readFile, and failed for what
  /// checkRegular refuses: opening never waits, not even for a FIFO. Here
  /// the whole file is read at once through readFile; a system reads a
  /// large file where it lies.
  virtual Status openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file);
  /// Opens the file at path for a reading in order, from its start to its
  /// end, by one thread: as openForReading, but a pipe or a device is opened
  /// too (a FIFO once it has a writer) and read as its bytes come, never
  /// held whole. Its identity's size is then 0, as its size is not known,
  /// and each readAt must begin where the one before ended. Here,
  /// openForReading.
  virtual Status openStream(const std::string& path, std::unique_ptr<ReadableFile>& file) {
    return openForReading(path, file);
  }
  /// Sets target to the path a save of path must replace: the final target
  /// when path is a symbolic link (which need not exist yet), else path
  /// itself; failed when the link cannot be followed. A link is followed
  /// only when it belongs to the user or to the owner of the folder that
  /// holds it, as Linux does in a folder that others may write: another
  /// user's link answers failed, so that nothing is read, written or
  /// removed through it.
  virtual Status resolveLink(const std::string& path, std::string& target) = 0;
  /// Looks at what is at path, through the links resolveLink follows,
  /// without opening it: ok when there is nothing or a regular file; failed,
  /// saying what it is, for another user's link, a folder, a FIFO, a device
  /// or a socket, none of which is read or replaced as a file. Here every
  /// path is a file.
  virtual Status checkRegular(const std::string& path) {
    (void)path;
    return Status();
  }
  /// Opens what is at path (through a link, its target) for writing as it
  /// is, without cutting it short, when it is neither a regular file nor a
  /// folder: a device, a terminal, a FIFO or a pipe, which no new file may
  /// replace. Leaves file empty when there is nothing at path or it is a
  /// regular file or a folder (or cannot even be looked at): such a path is
  /// replaced, or refused, the usual way. Here every path is a file.
  virtual Status openSpecialFile(const std::string& path, std::unique_ptr<WritableFile>& file) {
    (void)path;
    file.reset();
    return Status();
  }
  /// Whether a save may put a new file in the place of the file at path (a
  /// link already followed): ok when the folder of path is there and this
  /// process may make files in it, and a file at path is not read-only;
  /// notFound when the folder is missing, failed otherwise, each with the
  /// system's description. Nothing is written to find out. Here always ok.
  virtual Status checkWritable(const std::string& path) {
    (void)path;
    return Status();
  }
  /// Creates a new, empty file in the folder of target, named by
  /// temporaryPath(target, ...), and sets file to it. Only its owner may
  /// read it (mode 0600 where files have modes) until keepPermissionsOf
  /// gives it its own: a private file's bytes are never readable by others,
  /// not even for a moment.
  virtual Status createTemporary(const std::string& target,
                                 std::unique_ptr<WritableFile>& file) = 0;
  /// Renames from over to, replacing to.
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  /// Swaps the files at a and b in one step, each taking the other's name:
  /// no moment finds either name without its file. Answers failed, having
  /// changed nothing, where the system or the file system cannot; the
  /// caller then takes a way of several steps. Here, failed.
  virtual Status exchange(const std::string& a, const std::string& b) {
    (void)a;
    (void)b;
    return Status::failed("Operation not supported");
  }
  /// Gives the regular file at path itself (never a link's target) the
  /// permission bits, and where the process may the owner and group, of the
  /// file at original, durably; failed when it cannot. Here files have no
  /// permissions to give.
  virtual Status givePermissionsOf(const std::string& path, const std::string& original) {
    (void)path;
    (void)original;
    return Status();
  }
  /// Takes from the regular file at path itself, when it is the user's, the
  /// permission bits that the file at original lacks, durably: then nobody
  /// may read it who may not read original. Ok when there is nothing to
  /// take, or no such file, or it is another's. Here, ok.
  virtual Status narrowPermissions(const std::string& path, const std::string& original) {
    (void)path;
    (void)original;
    return Status();
  }
  /// Gives the regular file at path a second name beside it (a hard link),
  /// a temporary name of path's (temporaryPath), and sets made to it: both
  /// names then lead to the same bytes, and nothing is copied. Answers
  /// failed, having made nothing, where the system has no such names.
  virtual Status linkTemporary(const std::string& path, std::string& made) {
    (void)path;
    (void)made;
    return Status::failed("Operation not supported");
  }
  /// Makes a finished rename into the folder of path durable.
  virtual Status syncFolder(const std::string& path) = 0;
  /// Removes the file; ok when it is gone or was never there.
  virtual Status remove(const std::string& path) = 0;
  /// Sets entries to the paths of all entries in the folder of path, each
  /// spelt as path's folder part followed by the entry's name.
  virtual Status listBeside(const std::string& path, std::vector<std::string>& entries) = 0;
  /// Locks the folder against every other process that asks, without
  /// waiting, and sets lock; heldElsewhere when another process has it. A
  /// system that cannot lock a folder itself holds a file named lockName in
  /// it for the purpose, and removes it when the lock is dropped.
  virtual Status lockFolder(const std::string& folder, const std::string& lockName,
                            std::unique_ptr<FolderLock>& lock) = 0;
};

/// A file read through another, the bytes of each read added to a count
/// that another thread may look at: for a line telling how far a read is.
class CountedFile : public ReadableFile {
 public:
  CountedFile(ReadableFile& file, std::atomic<std::uint64_t>& count) : file_(file), count_(count) {}
  const FileIdentity& identity() const override { return file_.identity(); }
  Status readAt(std::uint64_t offset, char* into, std::size_t length, std::size_t& got) override {
    const Status status = file_.readAt(offset, into, length, got);
    count_.fetch_add(got, std::memory_order_relaxed);
    return status;
  }
  bool unchanged() override { return file_.unchanged(); }

 private:
  ReadableFile& file_;
  std::atomic<std::uint64_t>& count_;
};

/// The file system of this machine.
FileSystem& systemFileSystem();

/// The path of name inside folder, spelt for this system; name alone when
/// folder is "." or "".
std::string joinPath(const std::string& folder, const std::string& name);

/// Replaces the file at path by content, so that a crash or a power cut at
/// any moment leaves the old file or the new one, whole: the new bytes go to
/// a temporary file beside it, which is synced, renamed over the old one, and
/// the folder synced. A symbolic link at path stays a link: its target is
/// replaced, in the target's folder. The new file keeps the permissions of
/// the one it replaces. Answers failed, having written nothing, when the link
/// cannot be followed or the new file cannot be created or given the old
/// one's permissions; ioError on any later failure, the old file left as it was.
Status replaceFile(FileSystem& files, const std::string& path, std::string_view content);
/// The same, with the new content given as pieces to be written one after the other.
Status replaceFile(FileSystem& files, const std::string& path,
                   const std::vector<std::string_view>& pieces);
/// The same, with the new content appended by write, which answers with the
/// first failed append's status. When given, mayReplace is asked just before
/// the rename, with the new file whole on the disk: when it answers false,
/// the new file is removed and the answer is failed, the old file left as it is.
/// When write throws, the new file is removed and the exception goes on.
Status replaceFile(FileSystem& files, const std::string& path,
                   const std::function<Status(WritableFile& file)>& write,
                   const std::function<bool()>& mayReplace = nullptr);

/// Opens the file at path and calls read with it, again while the file is
/// found changed after the read, four times at most; sets identity to the
/// version read, or when it was still changing to the one it had when last
/// opened, so that a later check finds it changed. Answers the first status
/// that is not ok, of opening or of read.
Status readSteadily(FileSystem& files, const std::string& path,
                    const std::function<Status(ReadableFile& file)>& read, FileIdentity& identity);
/// Reads the whole file at path, steadily, into content.
Status loadFile(FileSystem& files, const std::string& path, std::unique_ptr<FileContent>& content,
                FileIdentity& identity);

/// Copies the file at from (through a link, its target) to a new file at to
/// in the same folder, as replaceFile writes: whole at to or not there at
/// all, whenever the power goes, with from's permissions, its temporary file
/// named for from so that a start-up after a crash removes it. Answers failed when from cannot
/// be read or the copy cannot be created, ioError when writing it failed;
/// then nothing was left at to.
Status copyFile(FileSystem& files, const std::string& from, const std::string& to);

/// Keeps the regular file at path, as it is now, under the name kept beside
/// it, replacing whatever kept named: a second name for the same bytes where
/// the system has them (made as a temporary of path's, then renamed over
/// kept), else a copy (copyFile). Whenever the power goes, kept holds the
/// file whole, or what it held before; the folder's sync is left to the
/// caller's next step, except for a copy. Answers failed when neither could
/// be made, ioError when the rename failed, nothing then left behind.
Status keepFileAs(FileSystem& files, const std::string& path, const std::string& kept);

/// The name of a temporary file for a save of target: target, ".new-", the
/// process number, "-" and a serial number. Made and recognised by this one rule.
std::string temporaryPath(const std::string& target, unsigned long process, unsigned long serial);
/// Whether name is one of the temporary files that a save of target makes.
bool isTemporaryOf(std::string_view name, std::string_view target);

/// Removes the temporary files that an interrupted save of path left beside
/// it, and beside its link target when it is a symbolic link; nothing else.
/// A file that cannot be removed is left where it is. Call it only while
/// holding the folder's lock, so that no running save loses its file.
void removeStaleTemporaries(FileSystem& files, const std::string& path);

}  // namespace kestrel
