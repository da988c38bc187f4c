#include "formats/name_batch.h"

namespace sorvadel {

NameBatch::NameBatch(NameSet& set, Reporter& progress) : set_(set), progress_(progress) {
  bytes_.reserve(kBytes);
  names_.reserve(kItems);
  nothings_.reserve(kItems);
}

void NameBatch::add(std::string_view name) {
  if (!bytes_.empty() && bytes_.size() + name.size() > bytes_.capacity()) flush();
  bytes_.append(name);
  addItem(std::string_view(bytes_).substr(bytes_.size() - name.size()));
}

void NameBatch::addLasting(std::string_view name) {
  addItem(name);
}

void NameBatch::addItem(std::string_view name) {
  names_.push_back(name);
  if (names_.size() + nothings_.size() == kItems) flush();
}

void NameBatch::addNothing() {
  nothings_.push_back(names_.size());
  if (names_.size() + nothings_.size() == kItems) flush();
}

void NameBatch::flush() {
  std::size_t begin = 0;
  for (const std::size_t before : nothings_) {
    insertGathered(begin, before);
    begin = before;
    progress_.update(set_.size());
  }
  insertGathered(begin, names_.size());
  bytes_.clear();
  names_.clear();
  nothings_.clear();
}

void NameBatch::insertGathered(std::size_t begin, std::size_t end) {
  set_.insertEach(std::span(names_).subspan(begin, end - begin),
                  [this](std::size_t size) { progress_.update(size); });
}

}  // namespace sorvadel
