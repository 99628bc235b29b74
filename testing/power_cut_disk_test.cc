// The disk in memory that the power-cut tests cut: what a cut may keep of
// what was synced and of what was not.
#include "testing/power_cut_disk.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace kestrel {
namespace {

// The disk itself: a cut keeps what was synced, and of what was not, none,
// part or all.
TEST(PowerCutDisk, ADiskKeepsWhatWasSyncedAndAnyPartOfWhatWasNot) {
  using Contents = std::set<std::optional<std::string>>;
  const auto kept = [](const Disk& disk) {
    Contents contents;
    for (const Disk& state : disk.keptStates()) {
      contents.insert(state.content("d/f"));
    }
    return contents;
  };
  Disk disk;
  disk.addFolder("d");
  disk.putFile("d/f", "old");
  const std::size_t file = disk.create("d/f.new").value();
  disk.append(file, "new!");
  EXPECT_EQ(kept(disk), Contents({"old"}));
  ASSERT_TRUE(disk.rename("d/f.new", "d/f"));
  EXPECT_EQ(kept(disk), Contents({"old", "", "ne", std::string(4, '\0'), "new!"}));
  disk.syncFile(file);
  EXPECT_EQ(kept(disk), Contents({"old", "new!"}));
  disk.syncFolder("d/f");
  EXPECT_EQ(kept(disk), Contents({"new!"}));
  ASSERT_TRUE(disk.remove("d/f"));
  EXPECT_EQ(kept(disk), Contents({"new!", std::nullopt}));
}

}  // namespace
}  // namespace kestrel
