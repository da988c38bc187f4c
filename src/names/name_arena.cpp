#include "names/name_arena.h"

#include <new>

#include "names/copy_bytes.h"

namespace sorvadel {

StoredName NameArena::store(std::string_view name) {
  if (name.size() > UINT32_MAX - sizeof(std::uint32_t)) throw std::bad_alloc();
  const std::uint32_t length = static_cast<std::uint32_t>(name.size());
  const std::size_t size = sizeof length + name.size();
  char* place = size > freeSize_ ? placeInNewBlock(size) : free_;
  if (place == free_) {
    free_ += size;
    freeSize_ -= size;
  }
  std::memcpy(place, &length, sizeof length);
  copyBytes(place + sizeof length, name.data(), name.size());
  return place;
}

char* NameArena::placeInNewBlock(std::size_t size) {
  // A long name gets a block of its own, so the shared block's free tail is
  // not thrown away for it.
  const bool ownBlock = size > kBlockSize / 4;
  blocks_.reserve(blocks_.size() + 1);
  blocks_.emplace_back(ownBlock ? size : kBlockSize,
                       blocks_.empty() ? PageSize::kSmall : PageSize::kLarge);
  char* const place = blocks_.back().get();
  if (!ownBlock) {
    free_ = place;
    freeSize_ = kBlockSize;
  }
  return place;
}

}  // namespace sorvadel
