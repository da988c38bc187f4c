#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace sorvadel {

// The size of a large page, where the system maps memory in pages of more
// than one size: 2 MiB on x86-64 Linux, and on most other systems that have
// them.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// Which pages storage of kLargePageBytes or more is to be backed by. A
// large page is resident whole from its first touch, so storage that may
// stay mostly unused, the first block of a set that may keep few names, is
// better in small ones.
enum class PageSize { kSmall, kLarge };

// Storage for the arrays that grow with the number of names, aligned to at
// least a cache line. For PageSize::kLarge, from kLargePageBytes on, it is
// aligned to a large page too, and the system is asked to back it with
// large pages where it is willing to: the first touch of each then brings
// in 512 small pages at once, and the lookups that jump about the array
// seldom miss the cache of address translations. Smaller storage always has
// small pages. From kLargePageBytes on, storage of either page size is
// mapped on its own where the system allows, and so starts zeroed, with no
// page in memory yet. Throws std::bad_alloc.
void* allocatePages(std::size_t bytes, PageSize pages = PageSize::kLarge);
// Gives back what allocatePages(bytes, pages) returned.
void freePages(void* storage, std::size_t bytes, PageSize pages = PageSize::kLarge) noexcept;
// Gives the system back what lies past the first `kept` bytes of what
// allocatePages(bytes, pages) returned, where it can take part of it back:
// storage of large pages mapped on its own, kept at kLargePageBytes or more. Returns
// whether it did; the storage is then what allocatePages(kept, pages)
// would have returned.
bool shrinkPages(void* storage, std::size_t bytes, std::size_t kept, PageSize pages) noexcept;

// Whether what allocatePages(bytes, pages) returns reads as zeros until it
// is written: storage mapped on its own.
bool startsZeroed(std::size_t bytes, PageSize pages) noexcept;

// Owns storage from allocatePages.
class PageBlock {
 public:
  PageBlock() = default;
  explicit PageBlock(std::size_t bytes, PageSize pages = PageSize::kLarge)
      : storage_(allocatePages(bytes, pages)), bytes_(bytes), pages_(pages) {}
  PageBlock(PageBlock&& other) noexcept
      : storage_(std::exchange(other.storage_, nullptr)),
        bytes_(std::exchange(other.bytes_, 0)),
        pages_(other.pages_) {}
  PageBlock& operator=(PageBlock&& other) noexcept {
    PageBlock(std::move(other)).swap(*this);
    return *this;
  }
  ~PageBlock() {
    if (storage_ != nullptr) freePages(storage_, bytes_, pages_);
  }

  char* get() const { return static_cast<char*>(storage_); }
  // The storage as an array of `T`, an implicit-lifetime type.
  template <typename T>
  T* as() const {
    return static_cast<T*>(storage_);
  }
  std::size_t size() const { return bytes_; }
  bool startsZeroed() const { return sorvadel::startsZeroed(bytes_, pages_); }
  // Keeps the first `bytes` bytes, and gives the rest back where the system
  // can take it (see shrinkPages).
  void shrink(std::size_t bytes) noexcept {
    if (bytes >= bytes_) return;
    if (shrinkPages(storage_, bytes_, bytes, pages_)) bytes_ = bytes;
  }
  void swap(PageBlock& other) noexcept {
    std::swap(storage_, other.storage_);
    std::swap(bytes_, other.bytes_);
    std::swap(pages_, other.pages_);
  }

 private:
  void* storage_ = nullptr;
  std::size_t bytes_ = 0;
  PageSize pages_ = PageSize::kLarge;
};

}  // namespace sorvadel
