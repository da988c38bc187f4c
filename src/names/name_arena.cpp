#include "names/name_arena.h"

#include <cstring>

namespace sorvadel {

std::string_view NameArena::store(std::string_view name) {
  if (name.empty()) return std::string_view();
  if (name.size() > freeSize_) {
    // A long name gets a block of its own, so the shared block's free tail
    // is not thrown away for it.
    const bool ownBlock = name.size() > kBlockSize / 4;
    const std::size_t size = ownBlock ? name.size() : kBlockSize;
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
    char* block = blocks_.back().get();
    std::memcpy(block, name.data(), name.size());
    if (!ownBlock) {
      free_ = block + name.size();
      freeSize_ = size - name.size();
    }
    return std::string_view(block, name.size());
  }
  char* copy = free_;
  std::memcpy(copy, name.data(), name.size());
  free_ += name.size();
  freeSize_ -= name.size();
  return std::string_view(copy, name.size());
}

}  // namespace sorvadel
