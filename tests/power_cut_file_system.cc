/*
 * Simulates a disk on which every call is one step. Once recordCuts is called, cuts_ keeps the
 * disk as it was before the first step and after each step, so a test can go on from any point as
 * if the power failed there. Files from createTemporary write through PowerCutFile to the same
 * disk_. fault_ skips the file sync or the folder sync, or defers file syncs until the next
 * successful rename.
 */
#include "power_cut_file_system.h"

namespace kestrel {

// A new file on the disk; each call is one step of its file system.
class PowerCutFile : public WritableFile {
 public:
  PowerCutFile(PowerCutFileSystem& files, std::size_t file, std::string path)
      : files_(files), file_(file), path_(std::move(path)) {}

  const std::string& path() const override { return path_; }

  bool keepPermissionsOf(const std::string& original) override {
    // A closed file copies no mode, yet the call still counts as a step.
    const bool kept = !closed_ && files_.disk_.copyMode(file_, original);
    files_.stepped("keepPermissionsOf");
    return kept;
  }

  bool append(std::string_view data) override { return appendPieces({data}); }

  // All pieces in one step, as one gathered write hands them over.
  bool appendPieces(const std::vector<std::string_view>& pieces) override {
    // After close, appends change nothing but are still a step and return false.
    if (!closed_) {
      for (const std::string_view piece : pieces) {
        files_.disk_.append(file_, piece);
      }
    }
    files_.stepped("append");
    return !closed_;
  }

  bool sync() override {
    if (!closed_) {
      switch (files_.fault_) {
        case SyncFault::kSkipFileSync:
          break;
        case SyncFault::kFileSyncAfterRename:
          // Deferred: rename applies this sync once a rename succeeds.
          files_.syncsAfterRename_.push_back(file_);
          break;
        default:
          files_.disk_.syncFile(file_);
      }
    }
    files_.stepped("sync");
    return !closed_;
  }

  bool close() override {
    // Only the first close is a step; later ones return true and record nothing.
    if (!closed_) {
      closed_ = true;
      files_.stepped("close");
    }
    return true;
  }

 private:
  PowerCutFileSystem& files_;
  std::size_t file_;
  std::string path_;
  bool closed_ = false;
};

void PowerCutFileSystem::recordCuts() {
  recording_ = true;
  // The first cut names no call: it is the disk before any step.
  cuts_.push_back(Cut{"", disk_});
}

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

std::optional<std::string> PowerCutFileSystem::readFile(const std::string& path) {
  std::optional<std::string> content = disk_.content(path);
  stepped("readFile");
  return content;
}

std::optional<std::string> PowerCutFileSystem::resolveLink(const std::string& path) {
  std::optional<std::string> target = disk_.resolve(path);
  stepped("resolveLink");
  return target;
}

std::unique_ptr<WritableFile> PowerCutFileSystem::createTemporary(const std::string& target) {
  // Named as the real systems name theirs, so that start-up knows it as stale.
  std::optional<std::size_t> file;
  std::string path;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    // The counter rises on every attempt, failed ones too; for the target dBase/K.txt the first
    // name tried is dBase/K.txt.new-7-0.
    path = target + ".new-7-" + std::to_string(created_++);
    file = disk_.create(path);
  }
  // However many attempts were made, creation counts as one step.
  stepped("createTemporary");
  return file ? std::make_unique<PowerCutFile>(*this, *file, path) : nullptr;
}

bool PowerCutFileSystem::rename(const std::string& from, const std::string& to) {
  const bool renamed = disk_.rename(from, to);
  stepped("rename");
  // Deferred file syncs land as a cut of their own after the rename's, so one cut shows the file
  // renamed but not yet synced.
  if (renamed && !syncsAfterRename_.empty()) {
    for (const std::size_t file : syncsAfterRename_) {
      disk_.syncFile(file);
    }
    syncsAfterRename_.clear();
    stepped("sync, moved after the rename");
  }
  return renamed;
}

bool PowerCutFileSystem::syncFolder(const std::string& path) {
  if (fault_ != SyncFault::kSkipFolderSync) {
    disk_.syncFolder(path);
  }
  stepped("syncFolder");
  return true;
}

std::string PowerCutFileSystem::remove(const std::string& path) {
  const bool removed = disk_.remove(path);
  stepped("remove");
  // Failure is reported as an error text, success as an empty one.
  return removed ? "" : "Is a directory";
}

std::vector<std::string> PowerCutFileSystem::listBeside(const std::string& path) {
  std::vector<std::string> names = disk_.namesBeside(path);
  stepped("listBeside");
  return names;
}

LockAttempt PowerCutFileSystem::lockFolder(const std::string&) {
  stepped("lockFolder");
  return LockAttempt{std::make_unique<FolderLock>(), false, ""};
}

}  // namespace kestrel
