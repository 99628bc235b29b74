#include "store/file_system.h"

#include <algorithm>

#include "console/fatal_error.h"

namespace kestrel {

namespace {

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void removeTemporariesBeside(FileSystem& files, const std::string& target) {
  for (const std::string& entry : files.listBeside(target)) {
    if (isTemporaryOf(entry, target)) {
      files.remove(entry);  // one that stays costs disk space, never data
    }
  }
}

}  // namespace

bool replaceFile(FileSystem& files, const std::string& path, std::string_view content) {
  return replaceFile(files, path, std::vector<std::string_view>{content});
}

bool replaceFile(FileSystem& files, const std::string& path,
                 const std::vector<std::string_view>& pieces) {
  return replaceFile(files, path, [&](WritableFile& file) { return file.appendPieces(pieces); });
}

bool replaceFile(FileSystem& files, const std::string& path,
                 const std::function<bool(WritableFile& file)>& write) {
  // Through a link, the link's target is what holds the data; replacing the
  // link itself would cut it off.
  const std::optional<std::string> target = files.resolveLink(path);
  if (!target) {
    return false;
  }
  std::unique_ptr<WritableFile> file = files.createTemporary(*target);
  if (!file) {
    return false;
  }
  const std::string temporary = file->path();
  // The permissions come before the content, so that a private file's data
  // is never readable by others, not even in the temporary file.
  if (!file->keepPermissionsOf(*target)) {
    file->close();
    file.reset();
    files.remove(temporary);
    return false;
  }
  bool written = write(*file) && file->sync();
  written = file->close() && written;
  file.reset();
  if (!written || !files.rename(temporary, *target)) {
    files.remove(temporary);
    throw FatalError("unable to write to stream");
  }
  if (!files.syncFolder(*target)) {
    throw FatalError("unable to write to stream");
  }
  return true;
}

bool isTemporaryOf(std::string_view name, std::string_view target) {
  constexpr std::string_view kMark = ".new-";
  if (!name.starts_with(target) || !name.substr(target.size()).starts_with(kMark)) {
    return false;
  }
  const std::string_view numbers = name.substr(target.size() + kMark.size());
  const std::size_t dash = numbers.find('-');
  return dash != std::string_view::npos && allDigits(numbers.substr(0, dash)) &&
         allDigits(numbers.substr(dash + 1));
}

void removeStaleTemporaries(FileSystem& files, const std::string& path) {
  removeTemporariesBeside(files, path);
  const std::optional<std::string> target = files.resolveLink(path);
  if (target && *target != path) {
    removeTemporariesBeside(files, *target);
  }
}

}  // namespace kestrel
