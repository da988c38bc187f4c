#pragma once

#include <functional>
#include <string>
#include <vector>

#include "io/disk/file_system.h"
#include "names/name_set.h"
#include "report/reporter.h"
#include "support/failing_file_system.h"
#include "support/set_members.h"

namespace sorvadel::testing {

// What a reader left behind.
struct ReaderOutcome {
  std::string out;  // the console's standard output
  std::vector<std::string> names;
  std::string error;  // empty when the read succeeded
  int filesLeftOpen = 0;
};

// A reader of the file at a path, reporting as the run's readers do.
using PathReader =
    std::function<void(const std::string& path, NameSet& set, FileSystem& fs, Reporter& report)>;

// Runs `reader` on `path` of `disk`, with the run's reporter on a recording
// console; the second form first puts `bytes` there, and the third runs it
// on any disk, whose open files it cannot count.
ReaderOutcome runReader(const PathReader& reader, const std::string& path, TestDisk& disk);
ReaderOutcome runReader(const PathReader& reader, const std::string& path, const std::string& bytes,
                        TestDisk& disk);
ReaderOutcome runReader(const PathReader& reader, const std::string& path, FileSystem& fs);

}  // namespace sorvadel::testing
