// The file system on Windows. A new file is written under a name of its own
// and put in the old one's place with ReplaceFileW, which keeps the old
// file's security descriptor and attributes (MoveFileExW, writing through,
// when there is no old file), so that a crash leaves one whole file or the
// other. The version a save replaces is kept under a hard link where the
// file system has them, so that a save writes the book once. A folder's
// lock is a file of the caller's naming in it, held open without sharing
// and deleted when closed: the system closes it when the process ends
// however it ends, and a file left behind is simply opened again.
#include <windows.h>

#include <set>
#include <string>

#include "platform/file_system.h"
#include "platform/windows_file.h"

namespace kestrel {

namespace {

using windows::describe;
using windows::identityOf;
using windows::lastFailure;
using windows::lastIoError;
using windows::narrow;
using windows::wide;

// The path up to and including its last separator; "" for a bare name.
std::string folderPart(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? "" : path.substr(0, separator + 1);
}

// True when another program has the file open in a way that forbids
// replacing it (without sharing deletion), as a virus scanner or an indexer
// may for a moment.
bool heldElsewhere(const std::wstring& path) {
  const HANDLE probe =
      CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  const DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION;
}

// Puts from in the place of to: given the old file's attributes and
// security when keepAttributes and there is one (ReplaceFileW), else moved
// there as it is; either returns only once the move is on disk. While
// another program holds the old file, the replace is tried again a few
// times, after waits of 50 to 200 ms, before the failure counts;
// ReplaceFileW is not tried on a held file, since a failed call may leave a
// temporary file of its own in the folder.
Status moveReplacing(const std::string& from, const std::string& to, bool keepAttributes) {
  constexpr int kTries = 5;
  const std::wstring source = wide(from);
  const std::wstring target = wide(to);
  for (int attempt = 1;; ++attempt) {
    const bool held = heldElsewhere(target);
    DWORD error = ERROR_SHARING_VIOLATION;
    if (!held) {
      if (keepAttributes && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
          ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr)) {
        return Status();
      }
      if (MoveFileExW(source.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return Status();
      }
      error = GetLastError();
    }
    if ((!held && !heldElsewhere(target)) || attempt == kTries) {
      return Status::failed(describe(error));
    }
    Sleep(50 * attempt);
  }
}

class WindowsFolderLock : public FolderLock {
 public:
  explicit WindowsFolderLock(HANDLE handle) : handle_(handle) {}
  ~WindowsFolderLock() override { CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

class WindowsFileSystem : public FileSystem {
 public:
  bool exists(const std::string& path) override {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  Status readFile(const std::string& path, std::string& content) override {
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                 ? Status::notFound(describe(error))
                 : Status::failed(describe(error));
    }
    content.clear();
    char buffer[1 << 16];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
        const Status broken = lastIoError();
        CloseHandle(handle);
        return broken;
      }
      if (got == 0) {
        break;
      }
      content.append(buffer, got);
    }
    CloseHandle(handle);
    return Status();
  }

  // Opened for its attributes alone, sharing everything, so that it
  // disturbs no program that has the file open.
  Status identify(const std::string& path, FileIdentity& identity) override {
    const HANDLE handle = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                 ? Status::notFound(describe(error))
                 : Status::failed(describe(error));
    }
    FileIdentity found;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info) && identityOf(handle, found);
    const Status failure = known ? Status() : lastFailure();
    CloseHandle(handle);
    if (!known) {
      return failure;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      return Status::failed(describe(ERROR_DIRECTORY));
    }
    identity = found;
    return Status();
  }

  Status openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                 ? Status::notFound(describe(error))
                 : Status::failed(describe(error));
    }
    FileIdentity identity;
    if (!identityOf(handle, identity)) {
      const Status failure = lastFailure();
      CloseHandle(handle);
      return failure;
    }
    file = windows::readableFile(handle, identity);
    return Status();
  }

  Status resolveLink(const std::string& path, std::string& resolved) override {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      resolved = path;  // no link: the file itself, or nothing yet
      return Status();
    }
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return lastFailure();
    }
    std::wstring target(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(
        handle, target.data(), static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
    if (length >= target.size()) {
      target.resize(length + 1);
      length = GetFinalPathNameByHandleW(handle, target.data(), static_cast<DWORD>(target.size()),
                                         FILE_NAME_NORMALIZED);
    }
    const Status failure = length == 0 ? lastFailure() : Status();
    CloseHandle(handle);
    if (length == 0 || length >= target.size()) {
      return length == 0 ? failure : Status::failed("the link changed while it was read");
    }
    target.resize(length);
    resolved = narrow(target);
    return Status();
  }

  // A device (NUL, CON, a serial port) or a pipe is told from a file on a disk
  // by the handle that opens it; a path that opens to no handle at all (not
  // there, a folder, a file held without sharing) is left to the usual way.
  Status openSpecialFile(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    file.reset();
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return Status();
    }
    if (GetFileType(handle) == FILE_TYPE_DISK) {
      CloseHandle(handle);  // opened without cutting it short, closed unwritten
      return Status();
    }
    file = windows::writableFile(handle, path);
    return Status();
  }

  // The folder's access rules are not weighed here: a save that they refuse
  // answers that failure itself.
  Status checkWritable(const std::string& path) override {
    std::string folder = folderPart(path);
    folder = folder.empty() ? "." : folder.substr(0, folder.size() - 1);
    const DWORD folderAttributes = GetFileAttributesW(wide(folder).c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                 ? Status::notFound(describe(error))
                 : Status::failed(describe(error));
    }
    if (!(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return Status::failed(describe(ERROR_DIRECTORY));
    }
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      return Status::failed(describe(ERROR_ACCESS_DENIED));
    }
    return Status();
  }

  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override {
    static unsigned long serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path = temporaryPath(target, GetCurrentProcessId(), serial++);
      const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        file = windows::writableFile(handle, path);
        return Status();
      }
      if (GetLastError() != ERROR_FILE_EXISTS) {
        return lastFailure();
      }
    }
    return Status::failed(describe(ERROR_FILE_EXISTS));
  }

  Status rename(const std::string& from, const std::string& to) override {
    // A second name of a file is moved as it is: ReplaceFileW would give the
    // file the security and attributes of the one it replaces.
    const bool secondName = linked_.erase(from) > 0;
    return moveReplacing(from, to, !secondName);
  }

  // A hard link, where the file system has them (NTFS); FAT and most network
  // shares refuse, and the caller then copies.
  Status linkTemporary(const std::string& path, std::string& made) override {
    static unsigned long serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = temporaryPath(path, GetCurrentProcessId(), 1000000 + serial++);
      if (CreateHardLinkW(wide(name).c_str(), wide(path).c_str(), nullptr)) {
        linked_.insert(name);
        made = name;
        return Status();
      }
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
        return Status::failed(describe(error));
      }
    }
    return Status::failed(describe(ERROR_FILE_EXISTS));
  }

  // MoveFileExW with MOVEFILE_WRITE_THROUGH returns only once the move is on
  // disk; ReplaceFileW has no such flag, and the file system's own journal is
  // what keeps its rename whole. A folder cannot be flushed here as on POSIX.
  Status syncFolder(const std::string&) override { return Status(); }

  Status remove(const std::string& path) override {
    if (DeleteFileW(wide(path).c_str())) {
      return Status();
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return Status();
    }
    return Status::failed(describe(error));
  }

  Status listBeside(const std::string& path, std::vector<std::string>& entries) override {
    entries.clear();
    const std::string prefix = folderPart(path);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(wide(prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      return lastFailure();
    }
    do {
      const std::string name = narrow(found.cFileName);
      if (name != "." && name != "..") {
        entries.push_back(prefix + name);
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return Status();
  }

  Status lockFolder(const std::string& folder, const std::string& lockName,
                    std::unique_ptr<FolderLock>& lock) override {
    const HANDLE handle = CreateFileW(wide(joinPath(folder, lockName)).c_str(),
                                      GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      lock = std::make_unique<WindowsFolderLock>(handle);
      return Status();
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION ? Status::heldElsewhere()
                                            : Status::failed(describe(error));
  }

 private:
  std::set<std::string> linked_;  // the second names linkTemporary made, not moved yet
};

}  // namespace

FileSystem& systemFileSystem() {
  static WindowsFileSystem files;
  return files;
}

// Windows offers no call that hands out committed pages before their first
// touch, and large pages only to a user granted the right to lock memory.
void preparePages(char*, std::size_t) {}
void preferLargePages(char*, std::size_t) {}

std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder == "." ? name : folder + "\\" + name;
}

}  // namespace kestrel
