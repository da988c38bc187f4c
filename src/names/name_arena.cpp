/*
 * Packs each name behind its length into blocks that are never resized, so a stored address holds
 * while the list of blocks grows or passes to another arena.
 */
#include "names/name_arena.h"

#include <algorithm>
#include <new>

#include "base/copy_bytes.h"

namespace sorvadel {

StoredName NameArena::store(std::string_view name) {
  constexpr std::size_t kLongLength = 1 + sizeof(std::uint32_t);
  if (name.size() > UINT32_MAX - kLongLength) throw std::bad_alloc();
  // A name of 254 bytes takes 1 + 254 = 255 bytes, one of 255 takes 5 + 255 = 260.
  const bool isShort = name.size() < kLongName;
  const std::size_t size = (isShort ? 1 : kLongLength) + name.size();
  char* place = size > freeSize_ ? placeInNewBlock(size) : free_;
  if (place == free_) {
    free_ += size;
    freeSize_ -= size;
  }
  if (isShort) {
    place[0] = static_cast<char>(name.size());
  } else {
    const auto length = static_cast<std::uint32_t>(name.size());
    place[0] = static_cast<char>(kLongName);
    std::memcpy(place + 1, &length, sizeof length);
  }
  copyBytes(place + (isShort ? 1 : kLongLength), name.data(), name.size());
  return place;
}

void NameArena::adopt(NameArena&& other) {
  // Reserved first, so that running out of memory throws before any block has changed hands.
  blocks_.reserve(blocks_.size() + other.blocks_.size());
  for (PageBlock& block : other.blocks_) blocks_.push_back(std::move(block));
  other.blocks_.clear();
  other.free_ = nullptr;
  other.freeSize_ = 0;
}

char* NameArena::placeInNewBlock(std::size_t size) {
  // A long name gets a block of its own, so the shared block's free tail is
  // not thrown away for it.
  const bool ownBlock = size > kBlockSize / 4;
  blocks_.reserve(blocks_.size() + 1);
  if (blocks_.empty()) {
    blocks_.emplace_back(ownBlock ? size : kBlockSize, PageSize::kSmall);
  } else {
    blocks_.emplace_back(ownBlock ? size : kBlockSize);
  }
  char* const place = blocks_.back().get();
  // Only a name of at most a quarter block replaces the shared block, so the tail given up is
  // shorter than that.
  if (!ownBlock) {
    free_ = place;
    freeSize_ = kBlockSize;
  }
  return place;
}

}  // namespace sorvadel
