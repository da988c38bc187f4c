#pragma once

// What the reader fuzzers share: a reader run on bytes served from memory.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "names/name_less.h"
#include "support/expected_texts.h"
#include "support/failing_file_system.h"
#include "support/reader_run.h"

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
    if (n % expected::kProgressInterval != 0 || n > finalCount || n < previous) return false;
    previous = n;
    at = next;
  }
  return false;
}

inline std::vector<std::string> runReader(const testing::PathReader& reader,
                                          const std::uint8_t* data, std::size_t size,
                                          const std::string& summary) {
  testing::TestDisk disk;
  // Small reads make the reader cross block boundaries often.
  disk.fs.limitReadSize(size % 7 + 1);
  const testing::ReaderOutcome outcome = testing::runReader(
      reader, "input", std::string(reinterpret_cast<const char*>(data), size), disk);
  if (outcome.filesLeftOpen != 0) std::abort();
  const std::vector<std::string>& names = outcome.names;
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (compareNames(names[i - 1], names[i]) >= 0) std::abort();  // sorted, no equivalents
  }
  if (outcome.error.empty() && !isProgressTranscript(outcome.out, names.size(), summary)) {
    std::abort();
  }
  return names;
}

}  // namespace sorvadel::fuzzing
