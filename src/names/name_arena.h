#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "names/large_pages.h"

namespace sorvadel {

// A name as the arena keeps it: its length as 4 bytes, then its bytes. A set
// refers to a member by the address of its length, half the size of a view.
using StoredName = const char*;

// Stored names side by side, as many as a set has.
using StoredNames = std::vector<StoredName, PageAllocator<StoredName>>;

inline std::string_view nameOf(StoredName stored) {
  std::uint32_t length;
  std::memcpy(&length, stored, sizeof length);
  return std::string_view(stored + sizeof length, length);
}

// Append-only storage for name bytes. Stored names never move, so they stay
// valid for the arena's lifetime. Throws std::bad_alloc when memory runs
// out, or for a name of 4 GiB or more.
class NameArena {
 public:
  StoredName store(std::string_view name);

 private:
  // A large page each, but the first, which is of small pages: a set of a
  // few names takes little memory.
  static constexpr std::size_t kBlockSize = kLargePageBytes;

  std::vector<PageBlock> blocks_;
  char* free_ = nullptr;
  std::size_t freeSize_ = 0;
};

}  // namespace sorvadel
