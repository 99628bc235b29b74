// The files of the Windows file system: a file being written, a file open
// for reading at any offset, and the system's paths and error texts as the
// program spells them. Only the Windows file system uses them.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace kestrel::windows {

/// A path in the system's wide characters, and back, through the ANSI code page.
std::wstring wide(const std::string& path);
std::string narrow(const std::wstring& path);

/// The system's text for an error code, without its final line end.
std::string describe(DWORD error);
/// The last error's text, as a failure or as an input or output error.
Status lastFailure();
Status lastIoError();

/// The identity of the version of the open file; false when it cannot be asked.
bool identityOf(HANDLE handle, FileIdentity& identity);

/// The file open for writing at handle, named path, which it closes.
std::unique_ptr<WritableFile> writableFile(HANDLE handle, std::string path);
/// The file open for reading at handle, of that identity, which it closes.
std::unique_ptr<ReadableFile> readableFile(HANDLE handle, const FileIdentity& identity);

}  // namespace kestrel::windows
