/*
 * Puts the program's file-system calls on a Disk so that a test can cut the power between any two
 * of them. Each method first does its work on disk_ and then calls stepped, which, once recordCuts
 * has run, stores a copy of the whole disk tagged with the call's name; a cut "after" a call
 * therefore already holds that call's effect. PowerCutFile is the writable file that
 * createTemporary hands out; it reaches disk_, fault_ and the held syncs through friend access.
 * The SyncFault fixed at construction changes what file and folder syncs do: skip them, or hold
 * file syncs in syncsAfterRename_ until a rename releases them.
 */
#include "testing/power_cut_file_system.h"

#include <functional>

namespace kestrel {

// A new file on the disk; each call is one step of its file system.
class PowerCutFile : public WritableFile {
 public:
  PowerCutFile(PowerCutFileSystem& files, std::size_t file, std::string path)
      : files_(files), file_(file), path_(std::move(path)) {}

  const std::string& path() const override { return path_; }

  Status keepPermissionsOf(const std::string& original) override {
    // A closed file's mode is left alone, and a folder at original fails too; the step is recorded
    // either way.
    const bool kept = !closed_ && files_.disk_.copyMode(file_, original);
    files_.stepped("keepPermissionsOf");
    return kept ? Status() : Status::failed("Operation not permitted");
  }

  Status append(std::string_view data) override { return appendPieces({data}); }

  // All pieces in one step, as one gathered write hands them over.
  Status appendPieces(const std::vector<std::string_view>& pieces) override {
    // A closed file takes no bytes, yet the call still counts as one step and reports the closed
    // descriptor.
    if (!closed_) {
      for (const std::string_view piece : pieces) {
        files_.disk_.append(file_, piece);
      }
    }
    files_.stepped("append");
    return closedError();
  }

  Status sync() override {
    if (!closed_) {
      // kSkipFileSync leaves bytes and mode unsynced while reporting success; kFileSyncAfterRename
      // queues the file's index for rename to sync later.
      switch (files_.fault_) {
        case SyncFault::kSkipFileSync:
          break;
        case SyncFault::kFileSyncAfterRename:
          files_.syncsAfterRename_.push_back(file_);
          break;
        default:
          files_.disk_.syncFile(file_);
      }
    }
    files_.stepped("sync");
    return closedError();
  }

  Status close() override {
    // A second close records no step and still succeeds.
    if (!closed_) {
      closed_ = true;
      files_.stepped("close");
    }
    return Status();
  }

 private:
  Status closedError() const { return closed_ ? Status::ioError("Bad file descriptor") : Status(); }

  PowerCutFileSystem& files_;
  std::size_t file_;
  std::string path_;
  bool closed_ = false;
};

// The first cut, tagged "", is the disk before any step.
void PowerCutFileSystem::recordCuts() {
  recording_ = true;
  cuts_.push_back(Cut{"", disk_});
}

// Cut holds a Disk by value, so each cut keeps the disk as it stood at this step and later changes
// leave it alone.
void PowerCutFileSystem::stepped(std::string call) {
  if (recording_) {
    cuts_.push_back(Cut{std::move(call), disk_});
  }
}

bool PowerCutFileSystem::exists(const std::string& path) {
  const bool there = disk_.exists(path);
  stepped("exists");
  return there;
}

Status PowerCutFileSystem::readFile(const std::string& path, std::string& content) {
  std::optional<std::string> read = disk_.content(path);
  stepped("readFile");
  if (!read) {
    // content is nullopt both for a missing path and for a folder; exists tells the two apart.
    return disk_.exists(path) ? Status::failed("Is a directory") : Status::notFound();
  }
  content = std::move(*read);
  return Status();
}

Status PowerCutFileSystem::identify(const std::string& path, FileIdentity& identity) {
  std::optional<std::string> read = disk_.content(path);
  stepped("identify");
  if (!read) {
    return disk_.exists(path) ? Status::failed("Is a directory") : Status::notFound();
  }
  // Equal bytes give an equal identity, whatever file holds them; the first two fields are always
  // zero here.
  identity =
      FileIdentity{0, 0, read->size(), static_cast<std::int64_t>(std::hash<std::string>{}(*read))};
  return Status();
}

Status PowerCutFileSystem::resolveLink(const std::string& path, std::string& target) {
  std::optional<std::string> resolved = disk_.resolve(path);
  stepped("resolveLink");
  if (!resolved) {
    return Status::failed("Too many levels of symbolic links");
  }
  target = std::move(*resolved);
  return Status();
}

Status PowerCutFileSystem::createTemporary(const std::string& target,
                                           std::unique_ptr<WritableFile>& file) {
  // Named by the real systems' rule, so that start-up knows it as stale.
  std::optional<std::size_t> created;
  std::string path;
  // created_ keeps counting across calls, so every attempt tries a fresh name; after 100 taken
  // names the call fails.
  for (int attempt = 0; attempt < 100 && !created; ++attempt) {
    path = temporaryPath(target, 7, created_++);
    created = disk_.create(path);
  }
  stepped("createTemporary");
  if (!created) {
    return Status::failed("File exists");
  }
  file = std::make_unique<PowerCutFile>(*this, *created, path);
  return Status();
}

Status PowerCutFileSystem::linkTemporary(const std::string& path, std::string& made) {
  bool linked = false;
  for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
    made = temporaryPath(path, 7, created_++);
    linked = disk_.link(path, made);
    // When made is still free, the link failed for want of a file at path, and another name would
    // not help.
    if (!linked && !disk_.exists(made)) {
      break;  // no file at path
    }
  }
  if (linked) {
    // Remembered so that renaming this second name later does not release held syncs.
    linked_.insert(made);
  }
  stepped("linkTemporary");
  return linked ? Status() : Status::failed("No such file or directory");
}

Status PowerCutFileSystem::rename(const std::string& from, const std::string& to) {
  const bool renamed = disk_.rename(from, to);
  stepped("rename");
  // A second name given to the old file moves no new file into place: the
  // sync waits for the rename that does.
  const bool keepsOld = linked_.erase(from) > 0;
  // With kFileSyncAfterRename, a temporary file's sync is held; renaming it over the target syncs
  // it only afterwards, and the extra step lets a cut fall between the rename and the sync.
  if (renamed && !keepsOld && !syncsAfterRename_.empty()) {
    for (const std::size_t file : syncsAfterRename_) {
      disk_.syncFile(file);
    }
    syncsAfterRename_.clear();
    stepped("sync, moved after the rename");
  }
  return renamed ? Status() : Status::failed("No such file or directory");
}

Status PowerCutFileSystem::exchange(const std::string& a, const std::string& b) {
  const bool swapped = disk_.exchange(a, b);
  stepped("exchange");
  return swapped ? Status() : Status::failed("No such file or directory");
}

Status PowerCutFileSystem::givePermissionsOf(const std::string& path, const std::string& original) {
  const std::optional<unsigned> mode = disk_.mode(original);
  // The mode is read through links at original; a missing original or a missing file at path both
  // fail.
  const bool given = mode && disk_.changeMode(path, *mode);
  stepped("givePermissionsOf");
  return given ? Status() : Status::failed("No such file or directory");
}

Status PowerCutFileSystem::narrowPermissions(const std::string& path, const std::string& original) {
  const std::optional<unsigned> like = disk_.mode(original);
  const std::optional<unsigned> mode = disk_.mode(path);
  // Clears only the permission bits path has and original lacks. Example: path 0644, original
  // 0600: ~0600 & 0777 is 0177, 0644 & 0177 is 0044, so the new mode is 0644 & ~0177, which is
  // 0600. Success is reported even when a path is missing.
  if (like && mode && (*mode & ~*like & 0777) != 0) {
    (void)disk_.changeMode(path, *mode & ~(~*like & 0777));
  }
  stepped("narrowPermissions");
  return Status();
}

Status PowerCutFileSystem::syncFolder(const std::string& path) {
  // With kSkipFolderSync the entries stay unsynced, yet success is still reported.
  if (fault_ != SyncFault::kSkipFolderSync) {
    disk_.syncFolder(path);
  }
  stepped("syncFolder");
  return Status();
}

Status PowerCutFileSystem::remove(const std::string& path) {
  const bool removed = disk_.remove(path);
  stepped("remove");
  // Every failed remove is reported as a folder.
  return removed ? Status() : Status::failed("Is a directory");
}

Status PowerCutFileSystem::listBeside(const std::string& path, std::vector<std::string>& entries) {
  entries = disk_.namesBeside(path);
  stepped("listBeside");
  return Status();
}

Status PowerCutFileSystem::lockFolder(const std::string&, const std::string&,
                                      std::unique_ptr<FolderLock>& lock) {
  stepped("lockFolder");
  // The folder and lock name are not looked at; the call still counts as a step.
  lock = std::make_unique<FolderLock>();
  return Status();
}

}  // namespace kestrel
