// The screens, the main menu among them. Each writes its text, reads keys or
// lines, and returns the screen to go to next; none calls another.
#pragma once

#include <cstdint>
#include <string_view>

#include "screens/program.h"
#include "screens/screen.h"
#include "store/folding.h"

namespace kestrel {

/// The main menu, from which all work begins and through which the program
/// ends: draws the menu with the record count and waits for an accepted key.
Screen mainMenu(Program& program);
/// Asks, below the main menu, whether to leave although changes are not
/// saved: y leaves, n goes back to the menu.
Screen confirmLeaving(Program& program);
/// Clears the screen and writes the farewell: the program ends.
Screen leave(Program& program);
/// Shows one record behind its column labels, with the ways on from there:
/// among the search's matches when it has one, else among all records.
Screen showRecord(Program& program, const screen::ShowRecord& shown);
/// Asks for a record number and shows that record (among the search's
/// matches, when it has one); an empty line leads to the menu.
Screen selectRecord(Program& program, const screen::SelectRecord& select = {});
/// Writes the record-number prompt until a line gives 1 to count (returned)
/// or is empty (0); throws FatalError when the digits exceed 32 bits.
std::uint32_t askRecordNumber(Program& program, std::uint32_t count);
/// The number made of all ASCII digits of the line, 0 when it has none;
/// throws FatalError when it exceeds 4294967295.
std::uint32_t recordNumberFrom(std::string_view line);
/// Offers every field of the record for retyping, then saves; the selection
/// after it keeps the search.
Screen editRecord(Program& program, const screen::EditRecord& edit);
/// Removes the record, reports it and saves, or removes the file with the last record.
Screen deleteRecord(Program& program, std::uint32_t index);
/// Asks for confirmation, then empties the table and removes the record file.
Screen deleteDatabase(Program& program);
/// Takes a new record field by field, saves it and reports an earlier equal record.
Screen insertRecord(Program& program);
/// Finds the records with a field that holds the keyword and shows the first.
Screen findRecords(Program& program);

/// The program's learned character pairs; a byte not learned yet is taught
/// by the learning dialogue, and the configuration file is saved after it.
CasePairs casePairs(Program& program);

}  // namespace kestrel
