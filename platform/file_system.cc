#include "platform/file_system.h"

#include <algorithm>

#include "platform/ending_signals.h"

namespace kestrel {

namespace {

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void removeTemporariesBeside(FileSystem& files, const std::string& target) {
  std::vector<std::string> entries;
  if (!files.listBeside(target, entries).ok()) {
    return;  // nothing to tidy that can be seen
  }
  for (const std::string& entry : entries) {
    if (isTemporaryOf(entry, target)) {
      (void)files.remove(entry);  // one that stays costs disk space, never data
    }
  }
}

// A save's new file, whose writing stops, failing, once the program has
// been told to end: the save then removes it and the ending need not wait
// for the rest of a long write (an import of a large file).
class StopsAtAnEnding : public WritableFile {
 public:
  explicit StopsAtAnEnding(WritableFile& file) : file_(file) {}
  const std::string& path() const override { return file_.path(); }
  Status keepPermissionsOf(const std::string& original) override {
    return file_.keepPermissionsOf(original);
  }
  Status append(std::string_view data) override {
    return EndingSignalsHeld::endingWaits() ? ending() : file_.append(data);
  }
  Status appendPieces(const std::vector<std::string_view>& pieces) override {
    return EndingSignalsHeld::endingWaits() ? ending() : file_.appendPieces(pieces);
  }
  Status sync() override { return EndingSignalsHeld::endingWaits() ? ending() : file_.sync(); }
  Status close() override { return file_.close(); }

 private:
  static Status ending() { return Status::ioError("the program is ending"); }

  WritableFile& file_;
};

// Writes, syncs and closes the new file; the first failure, the file closed
// however it went.
Status writeWhole(WritableFile& made, const std::function<Status(WritableFile& file)>& write) {
  StopsAtAnEnding file(made);
  Status status = write(file);  // may throw: then the caller removes the file
  if (status.ok()) {
    status = file.sync();
  }
  Status closed = file.close();
  return status.ok() ? closed : status;
}

// Writes a new file in the folder of like, named as a temporary of like and
// given like's permissions, and renames it to destination once it is whole
// on the disk, unless mayReplace then says no; then syncs destination's folder.
Status writeInPlace(FileSystem& files, const std::string& like, const std::string& destination,
                    const std::function<Status(WritableFile& file)>& write,
                    const std::function<bool()>& mayReplace = nullptr) {
  // From the temporary file's making until it is renamed or removed, an
  // ending of the program waits: it would leave the file behind. It stops
  // the writing, and the file is removed; once the file is whole, the
  // rename goes first.
  EndingSignalsHeld endingWaits;
  std::unique_ptr<WritableFile> file;
  if (Status status = files.createTemporary(like, file); !status.ok()) {
    return Status::failed(status.description());
  }
  const std::string temporary = file->path();
  // The permissions come before the content, so that a private file's data
  // is never readable by others, not even in the temporary file.
  if (Status status = file->keepPermissionsOf(like); !status.ok()) {
    (void)file->close();
    file.reset();
    (void)files.remove(temporary);
    return Status::failed(status.description());
  }
  // The bytes reach the disk before the name does: a power cut after the
  // rename then finds the new file whole, never a name without its data.
  Status written;
  try {
    written = writeWhole(*file, write);
  } catch (...) {
    // A writer that gives up by throwing leaves no half-written file behind.
    file.reset();
    (void)files.remove(temporary);
    throw;
  }
  file.reset();
  if (written.ok() && mayReplace && !mayReplace()) {
    (void)files.remove(temporary);
    return Status::failed("the file in place may not be replaced");
  }
  if (written.ok()) {
    written = files.rename(temporary, destination);
  }
  if (!written.ok()) {
    (void)files.remove(temporary);
    return Status::ioError(written.description());
  }
  if (Status synced = files.syncFolder(destination); !synced.ok()) {
    return Status::ioError(synced.description());
  }
  return Status();
}

}  // namespace

Status replaceFile(FileSystem& files, const std::string& path, std::string_view content) {
  return replaceFile(files, path, std::vector<std::string_view>{content});
}

Status replaceFile(FileSystem& files, const std::string& path,
                   const std::vector<std::string_view>& pieces) {
  return replaceFile(files, path, [&](WritableFile& file) { return file.appendPieces(pieces); });
}

Status replaceFile(FileSystem& files, const std::string& path,
                   const std::function<Status(WritableFile& file)>& write,
                   const std::function<bool()>& mayReplace) {
  // Through a link, the link's target is what holds the data; replacing the
  // link itself would cut it off.
  std::string target;
  if (Status status = files.resolveLink(path, target); !status.ok()) {
    return Status::failed(status.description());
  }
  return writeInPlace(files, target, target, write, mayReplace);
}

Status copyFile(FileSystem& files, const std::string& from, const std::string& to) {
  std::unique_ptr<FileContent> content;
  FileIdentity identity;
  if (Status status = loadFile(files, from, content, identity); !status.ok()) {
    return Status::failed(status.description());
  }
  // The temporary file lies beside from, where the copy goes too.
  return writeInPlace(files, from, to,
                      [&](WritableFile& file) { return file.append(content->bytes()); });
}

Status keepFileAs(FileSystem& files, const std::string& path, const std::string& kept) {
  EndingSignalsHeld endingWaits;  // the second name is renamed or removed whole
  std::string made;
  if (!files.linkTemporary(path, made).ok()) {
    return copyFile(files, path, kept);
  }
  if (Status status = files.rename(made, kept); !status.ok()) {
    (void)files.remove(made);  // a leftover is a temporary that start-up removes
    return Status::ioError(status.description());
  }
  return Status();
}

namespace {

// A file read whole into a text when opened.
class ReadableText : public ReadableFile {
 public:
  ReadableText(FileIdentity identity, std::string text, bool steady)
      : identity_(identity), text_(std::move(text)), steady_(steady) {
    identity_.size = text_.size();
  }
  const FileIdentity& identity() const override { return identity_; }
  Status readAt(std::uint64_t offset, char* into, std::size_t length, std::size_t& got) override {
    got = offset < text_.size() ? text_.copy(into, length, offset) : 0;
    return Status();
  }
  bool unchanged() override { return steady_; }

 private:
  FileIdentity identity_;
  std::string text_;
  bool steady_;  // whether the file was the same version before and after the read
};

}  // namespace

std::unique_ptr<ReadableFile> readWhole(const FileIdentity& identity, std::string text) {
  return std::make_unique<ReadableText>(identity, std::move(text), true);
}

Status FileSystem::openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file) {
  if (Status status = checkRegular(path); !status.ok()) {
    return status;
  }
  FileIdentity before;
  if (Status status = identify(path, before); !status.ok()) {
    return status;
  }
  std::string text;
  if (Status status = readFile(path, text); !status.ok()) {
    return status;
  }
  FileIdentity after;
  const bool steady = identify(path, after).ok() && after == before;
  file = std::make_unique<ReadableText>(before, std::move(text), steady);
  return Status();
}

Status readSteadily(FileSystem& files, const std::string& path,
                    const std::function<Status(ReadableFile& file)>& read, FileIdentity& identity) {
  constexpr int kReads = 4;
  for (int attempt = 1;; ++attempt) {
    std::unique_ptr<ReadableFile> file;
    if (Status status = files.openForReading(path, file); !status.ok()) {
      return status;
    }
    if (Status status = read(*file); !status.ok()) {
      return status;
    }
    if (file->unchanged() || attempt == kReads) {
      identity = file->identity();
      return Status();
    }
  }
}

Status loadFile(FileSystem& files, const std::string& path, std::unique_ptr<FileContent>& content,
                FileIdentity& identity) {
  return readSteadily(
      files, path,
      [&](ReadableFile& file) {
        auto buffer = std::make_unique<FileBuffer>(file.identity().size);
        std::size_t got = 0;
        if (Status status = file.readAt(0, buffer->data(), buffer->capacity(), got); !status.ok()) {
          return status;
        }
        buffer->setSize(got);
        content = std::move(buffer);
        return Status();
      },
      identity);
}

std::string temporaryPath(const std::string& target, unsigned long process, unsigned long serial) {
  return target + ".new-" + std::to_string(process) + "-" + std::to_string(serial);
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
  std::string target;
  if (files.resolveLink(path, target).ok() && target != path) {
    removeTemporariesBeside(files, target);
  }
}

}  // namespace kestrel
