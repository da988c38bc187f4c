#include "formats/name_batch.h"

namespace sorvadel {

NameBatch::NameBatch(NameSet& set, Reporter& progress) : set_(set), progress_(progress) {
  bytes_.reserve(kBytes);
  ends_.reserve(kNames);
  names_.reserve(kNames);
}

void NameBatch::add(std::string_view name) {
  if (!ends_.empty() && bytes_.size() + name.size() > kBytes) flush();
  bytes_.append(name);
  ends_.push_back(bytes_.size());
  if (ends_.size() == kNames) flush();
}

void NameBatch::addNothing() {
  ends_.push_back(kNothing);
  if (ends_.size() == kNames) flush();
}

void NameBatch::flush() {
  names_.clear();
  std::size_t begin = 0;
  for (const std::size_t end : ends_) {
    if (end == kNothing) {
      insertGathered();
      progress_.update(set_.size());
      continue;
    }
    names_.emplace_back(bytes_.data() + begin, end - begin);
    begin = end;
  }
  insertGathered();
  bytes_.clear();
  ends_.clear();
}

void NameBatch::insertGathered() {
  set_.insertEach(names_, [this](std::size_t size) { progress_.update(size); });
  names_.clear();
}

}  // namespace sorvadel
