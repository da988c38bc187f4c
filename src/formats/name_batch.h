#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "names/name_set.h"
#include "report/reporter.h"

namespace sorvadel {

// Collects the names a reader finds and inserts them into its set a group at
// a time, telling the reporter after each one as if each had been
// inserted the moment it was read. The reader flushes before it reports
// anything else.
class NameBatch {
 public:
  NameBatch(NameSet& set, Reporter& progress);
  // Adds a copy of `name`.
  void add(std::string_view name);
  // Adds `name` where it lies, which must stay valid until the next flush.
  void addLasting(std::string_view name) { addItem(name); }
  // An item that adds no name but still counts for the progress line.
  void addNothing();
  void flush();

 private:
  static constexpr std::size_t kItems = 64;
  static constexpr std::size_t kBytes = 1 << 16;

  // Inline: a reader adds every line's name through it.
  void addItem(std::string_view name) {
    names_[nameCount_++] = name;
    if (nameCount_ + nothingCount_ == kItems) flush();
  }
  // Inserts the names gathered since the last item without one.
  void insertGathered(std::size_t begin, std::size_t end);

  NameSet& set_;
  Reporter& progress_;
  // The copies, flushed before they would outgrow it, so that the names
  // never move while they wait.
  std::string bytes_;
  std::array<std::string_view, kItems> names_;
  std::size_t nameCount_ = 0;
  // For each item without a name, in order, how many names came before it.
  std::array<std::size_t, kItems> nothings_;
  std::size_t nothingCount_ = 0;
};

}  // namespace sorvadel
