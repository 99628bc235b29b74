/*
 * Loads and saves the configuration and the record file for a Program, showing a failure as the
 * configuration's ferror label on the console rather than ending the run. The configuration must
 * be loaded before the records, because the record read takes its column count. Once loadRecords
 * sets recordFileUnreadable, both saveRecords and removeRecordFile refuse to touch the file for
 * the rest of the run.
 */
#include "app/program.h"

#include "config/config_file.h"
#include "store/record_file.h"

namespace kestrel {

void loadConfiguration(Program& program) {
  if (std::optional<Configuration> read =
          readConfigurationFile(program.files, program.configFilePath)) {
    program.config = std::move(*read);
    return;
  }
  // Defaults are set and written only when the read gives nothing.
  program.config = defaultConfiguration();
  saveConfiguration(program);
}

void saveConfiguration(Program& program) {
  if (!writeConfigurationFile(program.files, program.configFilePath, program.config)) {
    program.console.writeLine(program.config.label("ferror"));
  }
}

void loadRecords(Program& program) {
  const RecordFileState state = readRecordFile(program.files, program.dataFilePath,
                                               program.config.columnCount(), program.records);
  if (state == RecordFileState::kUnreadable) {
    program.console.writeLine(program.config.label("ferror"));
    program.recordFileUnreadable = true;
  }
}

void saveRecords(Program& program) {
  if (program.recordFileUnreadable ||
      !writeRecordFile(program.files, program.dataFilePath, program.records)) {
    program.console.writeLine(program.config.label("ferror"));
  }
}

void removeRecordFile(Program& program) {
  if (program.recordFileUnreadable) {
    program.console.writeLine(program.config.label("ferror"));
    return;
  }
  deleteRecordFile(program.files, program.dataFilePath);
}

}  // namespace kestrel
