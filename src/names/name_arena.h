#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cold.h"
#include "base/large_pages.h"

namespace sorvadel {

// A name as the arena keeps it: its length, then its bytes. A set refers to
// a member by the address of its length, half the size of a view. The length
// takes one byte for a name shorter than kLongName bytes, as nearly all are;
// a longer name's first byte is kLongName, and its length follows in four.
using StoredName = const char*;
inline constexpr unsigned char kLongName = 0xFF;

// Stored names side by side, as many as a set has, in storage of
// allocatePages.
class StoredNames {
 public:
  StoredNames() = default;
  // Room for `size` names, each of which the caller sets before it is read.
  // Throws std::bad_alloc.
  explicit StoredNames(std::size_t size) : storage_(bytesFor(size)), size_(size) {}
  // The first `size` names that `storage` holds, and the storage with them.
  StoredNames(PageBlock storage, std::size_t size) : storage_(std::move(storage)), size_(size) {}
  StoredNames(StoredNames&& other) noexcept
      : storage_(std::move(other.storage_)), size_(std::exchange(other.size_, 0)) {}
  StoredNames& operator=(StoredNames&& other) noexcept {
    storage_ = std::move(other.storage_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  StoredName* data() { return storage_.as<StoredName>(); }
  const StoredName* data() const { return storage_.as<StoredName>(); }
  StoredName* begin() { return data(); }
  StoredName* end() { return data() + size_; }
  const StoredName* begin() const { return data(); }
  const StoredName* end() const { return data() + size_; }
  StoredName& operator[](std::size_t i) { return data()[i]; }
  const StoredName& operator[](std::size_t i) const { return data()[i]; }

  static std::size_t bytesFor(std::size_t size) {
    if (size > SIZE_MAX / sizeof(StoredName)) throw std::bad_alloc();
    return size * sizeof(StoredName);
  }

 private:
  PageBlock storage_;
  std::size_t size_ = 0;
};

inline std::string_view nameOf(StoredName stored) {
  const auto first = static_cast<unsigned char>(stored[0]);
  if (first != kLongName) return std::string_view(stored + 1, first);
  std::uint32_t length;
  std::memcpy(&length, stored + 1, sizeof length);
  return std::string_view(stored + 1 + sizeof length, length);
}

// Append-only storage for name bytes. Stored names never move, so they stay
// valid for the arena's lifetime. Throws std::bad_alloc when memory runs
// out, or for a name too long for four bytes to give its length.
class NameArena {
 public:
  StoredName store(std::string_view name);
  // Takes over the names of `other`, which keeps none, so that they live
  // as long as this arena does.
  void adopt(NameArena&& other);

 private:
  // Where a name of `size` bytes goes when the current block has no room:
  // at the start of a new block, its own if the name is long.
  SORVADEL_COLD char* placeInNewBlock(std::size_t size);

  // A large page each, but the first, which is of small pages: a set of a
  // few names takes little memory.
  static constexpr std::size_t kBlockSize = kLargePageBytes;

  std::vector<PageBlock> blocks_;
  char* free_ = nullptr;
  std::size_t freeSize_ = 0;
};

}  // namespace sorvadel
