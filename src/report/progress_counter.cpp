/*
 * Builds the progress line once as a fixed lead, then cuts it back to that lead and appends new
 * digits for each count shown, so the line needs no further memory.
 */
#include "report/progress_counter.h"

#include <charconv>

namespace sorvadel {

ProgressCounter::ProgressCounter(Console& console, std::string_view prefix) : console_(console) {
  line_.reserve(prefix.size() + 2 + kMostDigits);
  line_.append("\r").append(prefix).append(" ");
  leadSize_ = line_.size();
  // Written without the carriage return and space, which come with the first count.
  console_.out(prefix);
}

void ProgressCounter::update(std::size_t size) {
  if (size % kInterval == 0) show(size);
}

void ProgressCounter::updateEach(std::span<const std::uint8_t> added, std::size_t size) {
  for (const std::uint8_t grown : added) {
    size += grown;
    // From 23 with added {1, 1, 0} the sizes are 24, 25, 25, so 25 shows twice.
    if (size % kInterval == 0) show(size);
  }
}

void ProgressCounter::finish(std::size_t size, std::string_view summary) {
  show(size);
  console_.out(summary);
}

void ProgressCounter::show(std::size_t size) {
  // Each count rewrites the line, and is no shorter than the one before.
  char digits[kMostDigits];
  const auto end = std::to_chars(digits, digits + sizeof digits, size).ptr;
  line_.resize(leadSize_);
  line_.append(digits, static_cast<std::size_t>(end - digits));
  console_.outRewrite(line_);
}

}  // namespace sorvadel
