#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/reporter.h"
#include "names/name_set.h"

namespace sorvadel {

// Collects the names a reader finds and inserts them into its set a group at
// a time, telling the reporter after each one as if each had been
// inserted the moment it was read. The reader flushes before it reports
// anything else.
class NameBatch {
 public:
  NameBatch(NameSet& set, Reporter& progress);
  void add(std::string_view name);
  // An item that adds no name but still counts for the progress line.
  void addNothing();
  void flush();

 private:
  static constexpr std::size_t kNames = 64;
  static constexpr std::size_t kBytes = 1 << 16;
  static constexpr std::size_t kNothing = static_cast<std::size_t>(-1);

  // Inserts the names gathered since the last item without one.
  void insertGathered();

  NameSet& set_;
  Reporter& progress_;
  std::string bytes_;
  // Where each name ends in bytes_, or kNothing for an item without one.
  std::vector<std::size_t> ends_;
  std::vector<std::string_view> names_;
};

}  // namespace sorvadel
