// The program's file-system interface on a Disk (power_cut_disk.h), for
// running the real saves and start-up in memory and cutting the power at any
// step of them. Each call is one step; a test may have some syncs done wrong
// on purpose, to show that the cuts find it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "testing/power_cut_disk.h"

namespace kestrel {

/// What the file system does wrong on purpose, to show that the tests notice.
enum class SyncFault {
  kNone,
  kSkipFileSync,         // a file's sync reports success and does nothing
  kSkipFolderSync,       // a folder's sync reports success and does nothing
  kFileSyncAfterRename,  // a file's sync is done only after the next rename
};

class PowerCutFileSystem : public FileSystem {
 public:
  /// A point at which the power may go: the disk as it stood then.
  struct Cut {
    std::string after;  // the call just made; "" before the first
    Disk disk;
  };

  explicit PowerCutFileSystem(Disk disk, SyncFault fault = SyncFault::kNone)
      : disk_(std::move(disk)), fault_(fault) {}

  Disk& disk() { return disk_; }
  /// Keeps cut points from now on: the disk now, and after every step.
  void recordCuts();
  const std::vector<Cut>& cuts() const { return cuts_; }

  bool exists(const std::string& path) override;
  Status readFile(const std::string& path, std::string& content) override;
  /// A version here is its bytes: the identity is their size and a hash of them.
  Status identify(const std::string& path, FileIdentity& identity) override;
  Status resolveLink(const std::string& path, std::string& target) override;
  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status exchange(const std::string& a, const std::string& b) override;
  /// A change of mode here is durable at once, as the real systems sync it.
  Status givePermissionsOf(const std::string& path, const std::string& original) override;
  Status narrowPermissions(const std::string& path, const std::string& original) override;
  Status linkTemporary(const std::string& path, std::string& made) override;
  Status syncFolder(const std::string& path) override;
  Status remove(const std::string& path) override;
  Status listBeside(const std::string& path, std::vector<std::string>& entries) override;
  /// One process works on this disk at a time: the lock is always taken.
  Status lockFolder(const std::string& folder, const std::string& lockName,
                    std::unique_ptr<FolderLock>& lock) override;

 private:
  friend class PowerCutFile;
  void stepped(std::string call);

  Disk disk_;
  SyncFault fault_;
  bool recording_ = false;
  std::vector<Cut> cuts_;
  std::vector<std::size_t> syncsAfterRename_;  // files whose sync waits for a rename
  std::set<std::string> linked_;               // second names made for old files
  unsigned long created_ = 0;
};

}  // namespace kestrel
