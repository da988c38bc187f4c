#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "io/console/console.h"

namespace sorvadel {

// Keeps a reader's set size on one console line: made as the reader starts,
// it writes the reader's prefix; after each item it handles, a reader calls
// `update`, which rewrites the line when the size is a multiple of
// `kInterval` (0 included); `finish` writes the final size and the summary, which ends the
// line.
class ProgressCounter {
 public:
  static constexpr std::size_t kInterval = 25;

  ProgressCounter(Console& console, std::string_view prefix);
  void update(std::size_t size);
  // update after each of a run of items, the size having grown by added[i]
  // at the i-th from `size`.
  void updateEach(std::span<const std::uint8_t> added, std::size_t size);
  void finish(std::size_t size, std::string_view summary);

 private:
  void show(std::size_t size);

  // The digits of the largest count.
  static constexpr std::size_t kMostDigits = 20;

  Console& console_;
  // "\r", the reader's prefix and the space before the count, then the
  // count shown; room for the longest count is taken once.
  std::string line_;
  std::size_t leadSize_ = 0;
};

}  // namespace sorvadel
