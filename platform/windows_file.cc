/*
 * Wraps the Windows file API for the file system: paths converted through the ANSI code page,
 * error texts from the system's message table, and two file objects over raw handles. A writable
 * file appends in chunks and closes its handle once, whether close is called or the object is
 * destroyed. A readable file reads at explicit offsets and tells whether the file changed since it
 * was opened by taking a FileIdentity again and comparing it with the one it was given. Failures
 * become Status values carrying the system's text for GetLastError.
 */
#include "platform/windows_file.h"

namespace kestrel::windows {

std::wstring wide(const std::string& path) {
  // Measures first, then converts into a string of exactly that size; a length of 0 gives an empty
  // result.
  const int length =
      MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), result.data(), length);
  return result;
}

std::string narrow(const std::wstring& path) {
  // The same two-call pattern in the other direction, with no flags, so the call does its default
  // mapping.
  const int length = WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), result.data(), length,
                      nullptr, nullptr);
  return result;
}

std::string describe(DWORD error) {
  char* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast of its address;
  // language 0 lets the system choose. When no message is found, length is 0 and the text becomes
  // "error " and the number, such as "error 1234".
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string description =
      length > 0 ? std::string(text, length) : "error " + std::to_string(error);
  LocalFree(text);
  // System messages end with a line end; stripping every trailing CR and LF lets the text be
  // joined into one line, as in "path: text".
  while (!description.empty() && (description.back() == '\n' || description.back() == '\r')) {
    description.pop_back();
  }
  return description;
}

Status lastFailure() {
  return Status::failed(describe(GetLastError()));
}

Status lastIoError() {
  return Status::ioError(describe(GetLastError()));
}

bool identityOf(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    return false;
  }
  // Joins two 32-bit halves into one value: high 1 and low 5 give 4294967301.
  const auto wide64 = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
  };
  // Volume, file index, size and last write time together, so a rewrite that keeps the size still
  // gives a different identity.
  identity =
      FileIdentity{info.dwVolumeSerialNumber, wide64(info.nFileIndexHigh, info.nFileIndexLow),
                   wide64(info.nFileSizeHigh, info.nFileSizeLow),
                   static_cast<std::int64_t>(wide64(info.ftLastWriteTime.dwHighDateTime,
                                                    info.ftLastWriteTime.dwLowDateTime))};
  return true;
}

namespace {

class WindowsFile : public WritableFile {
 public:
  WindowsFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  // A failure to close here is dropped; calling close first is the way to see it.
  ~WindowsFile() override { (void)close(); }

  const std::string& path() const override { return path_; }

  // ReplaceFileW carries the old file's security descriptor and attributes
  // over to the new one, so nothing is to be done here.
  Status keepPermissionsOf(const std::string&) override { return Status(); }

  Status append(std::string_view data) override {
    while (!data.empty()) {
      // WriteFile takes a DWORD count, so at most 1 GiB goes per call: 3 GiB takes at least three
      // calls, more if a call writes less than asked.
      const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
      DWORD wrote = 0;
      if (!WriteFile(handle_, data.data(), chunk, &wrote, nullptr)) {
        return lastIoError();
      }
      // A write that succeeds with nothing written would loop forever; it is reported as a full
      // disk instead.
      if (wrote == 0) {
        return Status::ioError(describe(ERROR_DISK_FULL));
      }
      data.remove_prefix(wrote);
    }
    return Status();
  }

  Status sync() override { return FlushFileBuffers(handle_) ? Status() : lastIoError(); }

  Status close() override {
    if (handle_ == INVALID_HANDLE_VALUE) {
      return Status();
    }
    // The handle is marked closed before CloseHandle, so the destructor's close after an explicit
    // one returns at once instead of closing again.
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) ? Status() : lastIoError();
  }

 private:
  HANDLE handle_;
  std::string path_;
};

// A file open for reading, each read at the offset it names. The file is
// shared for reading alone, so no other program writes it meanwhile.
class WindowsReadableFile : public ReadableFile {
 public:
  WindowsReadableFile(HANDLE handle, const FileIdentity& identity)
      : handle_(handle), identity_(identity) {}
  ~WindowsReadableFile() override { CloseHandle(handle_); }
  WindowsReadableFile(const WindowsReadableFile&) = delete;
  WindowsReadableFile& operator=(const WindowsReadableFile&) = delete;

  const FileIdentity& identity() const override { return identity_; }

  Status readAt(std::uint64_t offset, char* into, std::size_t length, std::size_t& got) override {
    got = 0;
    while (got < length) {
      const std::uint64_t at = offset + got;
      // Each read names its own offset through OVERLAPPED, so no file position is shared between
      // calls; offset 2^32+7 splits into OffsetHigh 1 and Offset 7.
      OVERLAPPED place{};
      place.Offset = static_cast<DWORD>(at);
      place.OffsetHigh = static_cast<DWORD>(at >> 32);
      const DWORD wanted =
          length - got > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length - got);
      DWORD read = 0;
      if (!ReadFile(handle_, into + got, wanted, &read, &place)) {
        // Reading at or past the end stops the loop with what was read and a success; a caller
        // tells a short file by got being less than length.
        if (GetLastError() == ERROR_HANDLE_EOF) {
          break;
        }
        return lastIoError();
      }
      if (read == 0) {
        break;
      }
      got += read;
    }
    return Status();
  }

  // False also when the identity cannot be read again.
  bool unchanged() override {
    FileIdentity now;
    return identityOf(handle_, now) && now == identity_;
  }

 private:
  HANDLE handle_;
  FileIdentity identity_;
};

}  // namespace

// The returned object owns handle and closes it.
std::unique_ptr<WritableFile> writableFile(HANDLE handle, std::string path) {
  return std::make_unique<WindowsFile>(handle, std::move(path));
}

// The returned object owns handle and closes it in its destructor.
std::unique_ptr<ReadableFile> readableFile(HANDLE handle, const FileIdentity& identity) {
  return std::make_unique<WindowsReadableFile>(handle, identity);
}

}  // namespace kestrel::windows
