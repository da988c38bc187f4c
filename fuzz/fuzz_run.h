#pragma once

// What the reader fuzzers share: a reader run on bytes served from memory.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run_environment.h"
#include "names/name_less.h"
#include "names/name_set.h"
#include "support/memory_file_system.h"
#include "support/recording_console.h"

namespace sorvadel::fuzzing {

template <typename Reader>
std::vector<std::string> runReader(Reader reader, const std::uint8_t* data, std::size_t size) {
  testing::MemoryFileSystem fileSystem;
  fileSystem.files["input"] = std::string(reinterpret_cast<const char*>(data), size);
  // Small reads make the reader cross block boundaries often.
  fileSystem.limitReadSize(size % 7 + 1);
  testing::RecordingConsole console;
  RunErrorState error;
  RunEnvironment env{fileSystem, console, error};
  NameSet set;
  reader("input", set, env);
  if (fileSystem.openCount() != 0) std::abort();
  std::vector<std::string> names(set.begin(), set.end());
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (compareNames(names[i - 1], names[i]) >= 0) std::abort();  // sorted, no equivalents
  }
  if (!error.failed() && console.outText.find(std::to_string(names.size())) == std::string::npos) {
    std::abort();
  }
  return names;
}

}  // namespace sorvadel::fuzzing
