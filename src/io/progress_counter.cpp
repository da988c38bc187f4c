#include "io/progress_counter.h"

#include <charconv>

namespace sorvadel {

ProgressCounter::ProgressCounter(Console& console, std::string_view prefix) : console_(console) {
  line_.reserve(prefix.size() + 2 + kDigits);
  line_.append("\r").append(prefix).append(" ");
  leadSize_ = line_.size();
  console_.out(prefix);
}

void ProgressCounter::update(std::size_t size) {
  if (size % 25 == 0) show(size);
}

void ProgressCounter::finish(std::size_t size, std::string_view summary) {
  show(size);
  console_.out(summary);
}

// One piece of output for each update, so that a terminal gets it in one
// write.
void ProgressCounter::show(std::size_t size) {
  char digits[kDigits];
  const auto result = std::to_chars(digits, digits + sizeof digits, size);
  line_.resize(leadSize_);
  line_.append(digits, result.ptr);
  console_.out(line_);
}

}  // namespace sorvadel
