#pragma once

// What the reader fuzzers share: a reader run on bytes served from memory.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/run_environment.h"
#include "names/name_less.h"
#include "names/name_set.h"
#include "support/failing_file_system.h"
#include "support/recording_console.h"

namespace sorvadel::fuzzing {

// Whether the transcript is the reader's opening text, then progress lines
// that each repeat it with a multiple of 25 no larger than the final count,
// never going down, then the final count and `summary`.
inline bool isProgressTranscript(const std::string& out, std::size_t finalCount,
                                 const std::string& summary) {
  const std::size_t firstReturn = out.find('\r');
  if (firstReturn == std::string::npos) return false;
  const std::string lead = out.substr(0, firstReturn) + " ";
  std::size_t previous = 0;
  for (std::size_t at = firstReturn; at != std::string::npos;) {
    const std::size_t next = out.find('\r', at + 1);
    const std::string line = out.substr(at + 1, next == std::string::npos ? next : next - at - 1);
    if (line.compare(0, lead.size(), lead) != 0) return false;
    std::string count = line.substr(lead.size());
    if (next == std::string::npos) return count == std::to_string(finalCount) + summary;
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::size_t n = std::stoul(count);
    if (n % 25 != 0 || n > finalCount || n < previous) return false;
    previous = n;
    at = next;
  }
  return false;
}

template <typename Reader>
std::vector<std::string> runReader(Reader reader, const std::uint8_t* data, std::size_t size,
                                   const std::string& summary) {
  testing::TestDisk disk;
  disk.memory.files["input"] = std::string(reinterpret_cast<const char*>(data), size);
  // Small reads make the reader cross block boundaries often.
  disk.fs.limitReadSize(size % 7 + 1);
  testing::RecordingConsole console;
  RunErrorState error;
  RunEnvironment env{disk.fs, console, error};
  NameSet set;
  reader("input", set, env);
  if (disk.memory.openCount() != 0) std::abort();
  std::vector<std::string> names(set.begin(), set.end());
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (compareNames(names[i - 1], names[i]) >= 0) std::abort();  // sorted, no equivalents
  }
  if (!error.failed() && !isProgressTranscript(console.outText, names.size(), summary)) {
    std::abort();
  }
  return names;
}

}  // namespace sorvadel::fuzzing
