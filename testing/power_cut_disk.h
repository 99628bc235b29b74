// A disk in memory that knows what a power cut would keep. The disk
// holds two views: what the system has been told (every write, create,
// rename and remove as it happened) and what the device has been made to
// keep: a file's bytes and mode as of its last sync, a folder's entries as of
// its last sync. A cut turns the told view into one of the kept states that
// the device may be left in; the test starts the program again from each.
//
// The disk knows nothing of the program's file-system interface;
// PowerCutFileSystem (power_cut_file_system.h) puts that interface on it.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class Disk {
 public:
  /// The mode the usual umask leaves a file; a file put here has it unless
  /// told otherwise.
  static constexpr unsigned kUsualMode = 0644;
  /// The mode a new file is created with: its owner's alone.
  static constexpr unsigned kNewMode = 0600;

  Disk() { folders_[""]; }

  // Setting up: each of these is durable at once. Paths separate folders
  // with "/" or "\"; "" and "." name the working folder.
  void addFolder(const std::string& path);
  void putFile(const std::string& path, const std::string& bytes, unsigned mode = kUsualMode);
  void putLink(const std::string& path, const std::string& target);

  // The told view. A path is followed through symbolic links.
  bool exists(const std::string& path) const;
  std::optional<std::string> content(const std::string& path) const;
  std::optional<unsigned> mode(const std::string& path) const;
  bool isLink(const std::string& path) const;
  /// The path a link at path leads to, spelt as the link's folder part and its
  /// target; path itself when it is no link; nullopt for a loop.
  std::optional<std::string> resolve(const std::string& path) const;
  /// The names of the folder of path (files, links and folders), each spelt
  /// with path's folder part in front.
  std::vector<std::string> namesBeside(const std::string& path) const;

  // The changes a save makes, each in the told view only until synced.
  /// A new empty file; nullopt when its folder is missing or the name is taken.
  std::optional<std::size_t> create(const std::string& path);
  /// Gives the file the mode of the file at original, kUsualMode when there
  /// is none; false when that is a folder.
  bool copyMode(std::size_t file, const std::string& original);
  /// Gives the file at path itself (no link) the mode, durably, as a change
  /// of mode and the file's sync would; false when there is no such file.
  bool changeMode(const std::string& path, unsigned mode);
  void append(std::size_t file, std::string_view bytes);
  /// Makes the file's bytes and mode durable.
  void syncFile(std::size_t file);
  bool rename(const std::string& from, const std::string& to);
  /// Swaps the entries at a and b in one step; false unless both are there.
  bool exchange(const std::string& a, const std::string& b);
  /// A second name at to for the file at from (followed through links);
  /// false when there is no file at from or to is taken.
  bool link(const std::string& from, const std::string& to);
  /// Removes the entry (a link itself, not its target); false for a folder.
  bool remove(const std::string& path);
  /// Makes every create, rename and remove in the folder of path durable.
  void syncFolder(const std::string& path);

  /// Every state a power cut now may leave, each both told and kept, without
  /// repeats. Each unsynced piece takes its worst and its best case, in every
  /// combination: an entry of a folder as last synced or as told; a file's
  /// bytes as last synced, cut half-way to the told ones, grown to the told
  /// length but filled with zero bytes, or as told; its mode as synced or as
  /// told.
  std::vector<Disk> keptStates() const;
  /// The told view as text: equal texts, equal disks to the program.
  std::string describe() const;

 private:
  struct File {
    std::string bytes;
    std::string syncedBytes;
    unsigned mode = kUsualMode;
    unsigned syncedMode = kUsualMode;
  };
  struct Entry {
    std::size_t file = 0;  // the file it names, unless a link
    std::optional<std::string> link;
    bool operator==(const Entry&) const = default;
  };
  struct Folder {
    std::map<std::string, Entry> told;
    std::map<std::string, Entry> kept;
  };

  const Entry* find(const std::string& path) const;
  const File* fileAt(const std::string& path) const;
  // Adds the kept states of every choice for files[next] onwards, given the
  // choices made for the ones before.
  void keepEvery(const std::vector<std::size_t>& files, std::size_t next, std::vector<Disk>& states,
                 std::set<std::string>& seen);

  std::map<std::string, Folder> folders_;  // by normalised path, "" the working folder
  std::vector<File> files_;
};

}  // namespace kestrel
