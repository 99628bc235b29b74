/*
 * Models a disk that may lose power. Each folder holds told, the names as the program last set
 * them, and kept, the names a folder sync made durable. Each file holds its bytes and mode beside
 * the copies a file sync made durable. Every change touches only the told side, and syncFile and
 * syncFolder copy it to the durable side. keptStates then lists every disk a power cut could
 * leave, from each mix of unsynced name changes and each partial outcome of every reachable file,
 * once each by describe(). Entries point into files_ by index, so two names may share one file.
 */
#include "testing/power_cut_disk.h"

namespace kestrel {

namespace {

// The parts of a path between its separators, "." dropped and ".." going up
// one; nullopt when ".." would leave the working folder.
std::optional<std::vector<std::string>> partsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  // The loop runs one past the end so the last part is taken. "a\./b/../c" gives a and c, "//"
  // adds nothing, and "../x" gives nullopt.
  for (std::size_t at = 0; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/' && path[at] != '\\') {
      part.push_back(path[at]);
      continue;
    }
    if (part == "..") {
      if (parts.empty()) {
        return std::nullopt;
      }
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    path.append(i == 0 ? "" : "/").append(parts[i]);
  }
  return path;
}

// The folder key and the name of a path; nullopt for the working folder.
std::optional<std::pair<std::string, std::string>> placeOf(const std::string& path) {
  const std::optional<std::vector<std::string>> parts = partsOf(path);
  if (!parts || parts->empty()) {
    return std::nullopt;
  }
  // "a/b/c" gives folder key "a/b" and name "c"; a bare "x" gives "" and "x".
  return std::make_pair(joined(*parts, parts->size() - 1), parts->back());
}

std::optional<std::string> folderKey(const std::string& path) {
  const std::optional<std::vector<std::string>> parts = partsOf(path);
  // Keys are normalised, so "a/./b/" and "a/b" name the same folder.
  return parts ? std::optional(joined(*parts, parts->size())) : std::nullopt;
}

// The path up to and including its last separator; "" for a bare name.
std::string folderPart(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? "" : path.substr(0, separator + 1);
}

}  // namespace

void Disk::addFolder(const std::string& path) {
  // The parent folder is not checked; value() throws when the path climbs out of the working
  // folder.
  folders_[folderKey(path).value()];
}

void Disk::putFile(const std::string& path, const std::string& bytes, unsigned mode) {
  const auto [folder, name] = placeOf(path).value();
  // A put file starts synced and its name kept, so every power cut keeps it as it is.
  files_.push_back(File{bytes, bytes, mode, mode});
  const Entry entry{files_.size() - 1, std::nullopt};
  folders_.at(folder).told[name] = entry;
  folders_.at(folder).kept[name] = entry;
}

void Disk::putLink(const std::string& path, const std::string& target) {
  const auto [folder, name] = placeOf(path).value();
  // A link's file index is unused; its target is stored as written and read relative to the link's
  // own folder.
  const Entry entry{0, target};
  folders_.at(folder).told[name] = entry;
  folders_.at(folder).kept[name] = entry;
}

const Disk::Entry* Disk::find(const std::string& path) const {
  const auto place = placeOf(path);
  if (!place) {
    return nullptr;
  }
  const auto folder = folders_.find(place->first);
  if (folder == folders_.end()) {
    return nullptr;
  }
  // Looks only at told names, what the program sees now.
  const auto entry = folder->second.told.find(place->second);
  return entry == folder->second.told.end() ? nullptr : &entry->second;
}

std::optional<std::string> Disk::resolve(const std::string& path) const {
  std::string current = path;
  // Each target is taken beside the link that names it. After 40 links, as in a loop, the result
  // is nullopt. The path returned may name nothing.
  for (int hops = 0; hops < 40; ++hops) {
    const Entry* entry = find(current);
    if (entry == nullptr || !entry->link) {
      return current;
    }
    current = folderPart(current) + *entry->link;
  }
  return std::nullopt;
}

const Disk::File* Disk::fileAt(const std::string& path) const {
  const std::optional<std::string> target = resolve(path);
  const Entry* entry = target ? find(*target) : nullptr;
  return entry == nullptr || entry->link ? nullptr : &files_[entry->file];
}

bool Disk::exists(const std::string& path) const {
  const std::optional<std::string> key = folderKey(path);
  // A folder counts; a link counts only when it leads to a file.
  return (key && folders_.contains(*key)) || fileAt(path) != nullptr;
}

std::optional<std::string> Disk::content(const std::string& path) const {
  const File* file = fileAt(path);
  return file == nullptr ? std::nullopt : std::optional(file->bytes);
}

std::optional<unsigned> Disk::mode(const std::string& path) const {
  const File* file = fileAt(path);
  return file == nullptr ? std::nullopt : std::optional(file->mode);
}

bool Disk::isLink(const std::string& path) const {
  const Entry* entry = find(path);
  return entry != nullptr && entry->link;
}

std::vector<std::string> Disk::namesBeside(const std::string& path) const {
  std::vector<std::string> names;
  const auto place = placeOf(path);
  const auto folder = place ? folders_.find(place->first) : folders_.end();
  if (folder == folders_.end()) {
    return names;
  }
  // Names keep the caller's own prefix, so they compare with the path passed in, and include that
  // path itself when it exists.
  const std::string prefix = folderPart(path);
  for (const auto& [name, entry] : folder->second.told) {
    names.push_back(prefix + name);
  }
  // Subfolders one level down are listed too; the working folder's empty key has no place and is
  // skipped.
  for (const auto& [key, unused] : folders_) {
    const auto inner = placeOf(key);
    if (inner && inner->first == place->first) {
      names.push_back(prefix + inner->second);
    }
  }
  return names;
}

std::optional<std::size_t> Disk::create(const std::string& path) {
  const auto place = placeOf(path);
  const auto folder = place ? folders_.find(place->first) : folders_.end();
  // Fails on a missing folder, a name already told (file or link), or a folder at the path. The
  // new file is only told, so a cut before syncFolder loses it.
  if (folder == folders_.end() || folder->second.told.contains(place->second) ||
      folders_.contains(folderKey(path).value())) {
    return std::nullopt;
  }
  files_.push_back(File{"", "", kNewMode, kNewMode});
  folder->second.told[place->second] = Entry{files_.size() - 1, std::nullopt};
  return files_.size() - 1;
}

bool Disk::copyMode(std::size_t file, const std::string& original) {
  const std::optional<std::string> key = folderKey(original);
  if (key && folders_.contains(*key)) {
    return false;
  }
  const File* old = fileAt(original);
  // Only mode changes, not syncedMode, so a cut may still keep kNewMode. With no file at original,
  // the mode is kUsualMode.
  files_[file].mode = old != nullptr ? old->mode : kUsualMode;
  return true;
}

bool Disk::changeMode(const std::string& path, unsigned mode) {
  const Entry* entry = find(path);
  if (entry == nullptr || entry->link) {
    return false;
  }
  files_[entry->file].mode = mode;
  // Both are set, so this change counts as durable at once.
  files_[entry->file].syncedMode = mode;
  return true;
}

void Disk::append(std::size_t file, std::string_view bytes) {
  // The bytes stay unsynced until syncFile.
  files_[file].bytes.append(bytes);
}

void Disk::syncFile(std::size_t file) {
  files_[file].syncedBytes = files_[file].bytes;
  files_[file].syncedMode = files_[file].mode;
}

// Moves the entry itself, file or link, without following it, and replaces any entry at to. Only
// told changes.
bool Disk::rename(const std::string& from, const std::string& to) {
  const auto source = placeOf(from);
  const auto destination = placeOf(to);
  const Entry* entry = find(from);
  if (entry == nullptr || !destination || !folders_.contains(destination->first) ||
      folders_.contains(folderKey(to).value())) {
    return false;
  }
  const Entry moved = *entry;
  folders_.at(source->first).told.erase(source->second);
  folders_.at(destination->first).told[destination->second] = moved;
  return true;
}

bool Disk::exchange(const std::string& a, const std::string& b) {
  const auto first = placeOf(a);
  const auto second = placeOf(b);
  const Entry* one = find(a);
  const Entry* other = find(b);
  if (one == nullptr || other == nullptr) {
    return false;
  }
  const Entry swapped = *one;
  folders_.at(first->first).told[first->second] = *other;
  folders_.at(second->first).told[second->second] = swapped;
  return true;
}

// Follows links from from to a file and gives to a second entry for the same index, so both names
// see later appends.
bool Disk::link(const std::string& from, const std::string& to) {
  const std::optional<std::string> resolved = resolve(from);
  const Entry* entry = resolved ? find(*resolved) : nullptr;
  const auto destination = placeOf(to);
  if (entry == nullptr || entry->link || !destination || !folders_.contains(destination->first) ||
      folders_.contains(folderKey(to).value()) ||
      folders_.at(destination->first).told.contains(destination->second)) {
    return false;
  }
  folders_.at(destination->first).told[destination->second] = Entry{entry->file, std::nullopt};
  return true;
}

// A missing name counts as removed; only folders are refused.
bool Disk::remove(const std::string& path) {
  const std::optional<std::string> key = folderKey(path);
  if (key && folders_.contains(*key)) {
    return false;
  }
  if (const auto place = placeOf(path); place && folders_.contains(place->first)) {
    folders_.at(place->first).told.erase(place->second);
  }
  return true;
}

// Syncs the folder that holds path: for "a/b.txt" that is "a".
void Disk::syncFolder(const std::string& path) {
  if (const auto place = placeOf(path); place && folders_.contains(place->first)) {
    Folder& folder = folders_.at(place->first);
    folder.kept = folder.told;
  }
}

std::vector<Disk> Disk::keptStates() const {
  // The entries whose create, rename or remove no folder sync has kept yet.
  std::vector<std::pair<std::string, std::string>> unsynced;
  for (const auto& [key, folder] : folders_) {
    std::set<std::string> names;
    for (const auto& [name, entry] : folder.told) {
      names.insert(name);
    }
    for (const auto& [name, entry] : folder.kept) {
      names.insert(name);
    }
    for (const std::string& name : names) {
      const auto told = folder.told.find(name);
      const auto kept = folder.kept.find(name);
      const bool toldThere = told != folder.told.end();
      // A name is unsynced when only one side has it or the two entries differ.
      if (toldThere != (kept != folder.kept.end()) || (toldThere && told->second != kept->second)) {
        unsynced.emplace_back(key, name);
      }
    }
  }
  std::vector<Disk> states;
  std::set<std::string> seen;
  // Each bit of choice applies one unsynced change on top of the kept names: 2 changes give 4
  // namings.
  for (std::size_t choice = 0; choice < (std::size_t{1} << unsynced.size()); ++choice) {
    Disk cut = *this;
    for (auto& [key, folder] : cut.folders_) {
      folder.told = folder.kept;
    }
    for (std::size_t i = 0; i < unsynced.size(); ++i) {
      if ((choice >> i & 1) == 0) {
        continue;
      }
      const auto& [key, name] = unsynced[i];
      const std::map<std::string, Entry>& told = folders_.at(key).told;
      if (const auto entry = told.find(name); entry != told.end()) {
        cut.folders_.at(key).told[name] = entry->second;
      } else {
        cut.folders_.at(key).told.erase(name);
      }
    }
    // Only files that some name reaches are varied; the others never appear in describe().
    std::set<std::size_t> named;
    for (const auto& [key, folder] : cut.folders_) {
      for (const auto& [name, entry] : folder.told) {
        if (!entry.link) {
          named.insert(entry.file);
        }
      }
    }
    cut.keepEvery({named.begin(), named.end()}, 0, states, seen);
  }
  return states;
}

void Disk::keepEvery(const std::vector<std::size_t>& files, std::size_t next,
                     std::vector<Disk>& states, std::set<std::string>& seen) {
  if (next == files.size()) {
    // The reached disk is made fully synced, and is kept only if its describe() is new.
    Disk state = *this;
    for (auto& [key, folder] : state.folders_) {
      folder.kept = folder.told;
    }
    for (File& file : state.files_) {
      file.syncedBytes = file.bytes;
      file.syncedMode = file.mode;
    }
    if (seen.insert(state.describe()).second) {
      states.push_back(std::move(state));
    }
    return;
  }
  File& file = files_[files[next]];
  const File told = file;
  std::vector<std::string> bytes = {told.syncedBytes};
  // When the new bytes extend the synced ones, a cut may keep part of them or only the longer
  // length. Synced "ab" with bytes "abcdef" gives "ab", "abcd", "ab" plus four zero bytes, and
  // "abcdef".
  if (told.bytes.size() > told.syncedBytes.size() && told.bytes.starts_with(told.syncedBytes)) {
    const std::size_t unsynced = told.bytes.size() - told.syncedBytes.size();
    // With one unsynced byte, half would equal the synced bytes.
    if (unsynced > 1) {
      bytes.push_back(told.bytes.substr(0, told.syncedBytes.size() + unsynced / 2));
    }
    // The new length kept before the bytes that fill it.
    bytes.push_back(told.syncedBytes + std::string(unsynced, '\0'));
  }
  if (told.bytes != told.syncedBytes) {
    bytes.push_back(told.bytes);
  }
  std::vector<unsigned> modes = {told.syncedMode};
  if (told.mode != told.syncedMode) {
    modes.push_back(told.mode);
  }
  for (const std::string& kept : bytes) {
    for (const unsigned mode : modes) {
      // The file is changed in place for each choice and restored after, so the recursion shares
      // one copy; keptStates calls this on a copy.
      file.bytes = kept;
      file.mode = mode;
      keepEvery(files, next + 1, states, seen);
    }
  }
  file = told;
}

std::string Disk::describe() const {
  std::string text;
  for (const auto& [key, folder] : folders_) {
    // Lists told names in key and name order, with mode, length and bytes, as the key for
    // duplicates.
    text.append("[").append(key).append("]\n");
    for (const auto& [name, entry] : folder.told) {
      text.append(name);
      if (entry.link) {
        text.append(" -> ").append(*entry.link);
      } else {
        const File& file = files_[entry.file];
        text.append(" mode ").append(std::to_string(file.mode));
        text.append(" ").append(std::to_string(file.bytes.size())).append(":").append(file.bytes);
      }
      text.append("\n");
    }
  }
  return text;
}

}  // namespace kestrel
