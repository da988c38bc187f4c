/*
 * Replays the gathered items in reading order, repeating the unchanged size for each item without
 * a name.
 */
#include "formats/name_batch.h"

namespace sorvadel {

NameBatch::NameBatch(NameSet& set, Reporter& progress) : set_(set), progress_(progress) {
  bytes_.reserve(kBytes);
}

void NameBatch::add(std::string_view name) {
  // Growing bytes_ would move the copies that names_ points into. When it is empty no copied text
  // waits, so an oversized name may grow it.
  if (!bytes_.empty() && bytes_.size() + name.size() > bytes_.capacity()) flush();
  bytes_.append(name);
  addItem(std::string_view(bytes_).substr(bytes_.size() - name.size()));
}

void NameBatch::addNothing() {
  nothings_[nothingCount_++] = nameCount_;
  if (nameCount_ + nothingCount_ == kItems) flush();
}

void NameBatch::flush() {
  std::size_t begin = 0;
  // Names A and B, a nameless item, then C give nothings_[0] = 2: insert [0, 2), update, insert
  // [2, 3).
  for (std::size_t i = 0; i < nothingCount_; ++i) {
    insertGathered(begin, nothings_[i]);
    begin = nothings_[i];
    progress_.update(set_.size());
  }
  insertGathered(begin, nameCount_);
  bytes_.clear();
  nameCount_ = 0;
  nothingCount_ = 0;
}

void NameBatch::insertGathered(std::size_t begin, std::size_t end) {
  set_.insertEach(std::span(names_.data() + begin, end - begin),
                  [this](std::size_t size) { progress_.update(size); });
}

}  // namespace sorvadel
