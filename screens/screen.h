// The screens of the program as states: each screen function returns the
// screen to go to next, and one loop runs them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kestrel {

/// The matches of a keyword search, which the record display steps through:
/// the record indices found, ascending and never empty (shared, so that the
/// screens hand them on without copying), and the position among them of the
/// record on screen. It travels in the screens' values from the search to
/// the display and on through a selection and an edit; the main menu and the
/// deletion of a record end it.
struct Search {
  std::shared_ptr<const std::vector<std::uint32_t>> matches;
  std::uint32_t currentMatch = 0;
  bool operator==(const Search& other) const {
    return *matches == *other.matches && currentMatch == other.currentMatch;
  }
};

/// The search of so many matches, at the one given.
inline Search makeSearch(std::vector<std::uint32_t> matches, std::uint32_t currentMatch = 0) {
  return Search{std::make_shared<const std::vector<std::uint32_t>>(std::move(matches)),
                currentMatch};
}

namespace screen {
struct MainMenu {
  bool operator==(const MainMenu&) const = default;
};
struct InsertRecord {
  bool operator==(const InsertRecord&) const = default;
};
// Each of these keeps the search it was reached in, if any: the record it
// leads to is shown in match mode, among that search's matches.
struct SelectRecord {
  std::optional<Search> search = {};
  bool operator==(const SelectRecord&) const = default;
};
struct ShowRecord {
  std::uint32_t index;                // the record on screen, counted from 0
  std::optional<Search> search = {};  // match mode; none: browse mode
  bool operator==(const ShowRecord&) const = default;
};
struct EditRecord {
  std::uint32_t index;
  std::optional<Search> search = {};
  bool operator==(const EditRecord&) const = default;
};
struct DeleteRecord {
  std::uint32_t index;
  bool operator==(const DeleteRecord&) const = default;
};
struct FindRecords {
  bool operator==(const FindRecords&) const = default;
};
struct DeleteDatabase {
  bool operator==(const DeleteDatabase&) const = default;
};
// The question whether to leave although changes are not saved.
struct ConfirmLeaving {
  bool operator==(const ConfirmLeaving&) const = default;
};
// The farewell has been written; the program ends.
struct End {
  bool operator==(const End&) const = default;
};
}  // namespace screen

using Screen =
    std::variant<screen::MainMenu, screen::InsertRecord, screen::SelectRecord, screen::ShowRecord,
                 screen::EditRecord, screen::DeleteRecord, screen::FindRecords,
                 screen::DeleteDatabase, screen::ConfirmLeaving, screen::End>;

}  // namespace kestrel
