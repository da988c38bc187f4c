#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/progress_counter.h"
#include "names/name_set.h"

namespace sorvadel {

// Collects the names a reader finds and inserts them into its set a group at
// a time, updating the progress counter after each one as if each had been
// inserted the moment it was read. The reader flushes before it reports
// anything else.
class NameBatch {
 public:
  NameBatch(NameSet& set, ProgressCounter& progress);
  void add(std::string_view name);
  void flush();

 private:
  static constexpr std::size_t kNames = 64;
  static constexpr std::size_t kBytes = 1 << 16;

  NameSet& set_;
  ProgressCounter& progress_;
  std::string bytes_;
  std::vector<std::size_t> ends_;
  std::vector<std::string_view> names_;
};

}  // namespace sorvadel
