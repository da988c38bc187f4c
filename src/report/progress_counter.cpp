#include "report/progress_counter.h"

namespace sorvadel {

ProgressCounter::ProgressCounter(Console& console, std::string_view prefix) : console_(console) {
  lead_.reserve(prefix.size() + 2);
  lead_.append("\r").append(prefix).append(" ");
  console_.out(prefix);
}

void ProgressCounter::update(std::size_t size) {
  if (size % kInterval == 0) show(size);
}

void ProgressCounter::updateEach(std::span<const std::uint8_t> added, std::size_t size) {
  for (const std::uint8_t grown : added) {
    size += grown;
    if (size % kInterval == 0) show(size);
  }
}

void ProgressCounter::finish(std::size_t size, std::string_view summary) {
  show(size);
  console_.out(summary);
}

void ProgressCounter::show(std::size_t size) {
  console_.out(lead_);
  console_.outNumber(size);
}

}  // namespace sorvadel
