/*
 * Gives a reader a fresh console, error state and name set, then hands back what it left in them.
 * The forms taking a TestDisk end in the one taking a FileSystem.
 */
#include "support/reader_run.h"

#include "report/run_error_state.h"
#include "support/recording_console.h"

namespace sorvadel::testing {

ReaderOutcome runReader(const PathReader& reader, const std::string& path, FileSystem& fs) {
  RecordingConsole console;
  RunErrorState error;
  ConsoleReporter report(console, error);
  NameSet set;
  reader(path, set, fs, report);
  return {console.outText, members(set), error.failed() ? error.errorText : ""};
}

ReaderOutcome runReader(const PathReader& reader, const std::string& path, TestDisk& disk) {
  ReaderOutcome outcome = runReader(reader, path, disk.fs);
  // Counted once the reader has returned, so files it closed on its way out are not included.
  outcome.filesLeftOpen = disk.memory.openCount();
  return outcome;
}

ReaderOutcome runReader(const PathReader& reader, const std::string& path, const std::string& bytes,
                        TestDisk& disk) {
  disk.memory.files[path] = bytes;
  return runReader(reader, path, disk);
}

}  // namespace sorvadel::testing
