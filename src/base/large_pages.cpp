#include "base/large_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace sorvadel {
namespace {

constexpr std::align_val_t kCacheLine{64};

bool isLarge(std::size_t bytes, PageSize pages) {
  return pages == PageSize::kLarge && bytes >= kLargePageBytes;
}

// Where it can be, storage of a large page or more is mapped on its own, in
// pages of either size: it then starts zeroed, and what lies past a part
// kept can be given back. Less comes from the C library's heap.
bool isMapped(std::size_t bytes) {
#if defined(__linux__)
  return bytes >= kLargePageBytes;
#else
  (void)bytes;
  return false;
#endif
}

#if defined(__linux__)

std::size_t wholePages(std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

void* mapAnonymous(std::size_t size) {
  void* start = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  return start;
}

// Mapped straight from the system: an aligned allocation of the C library
// would hold a large page's worth of address space more than it gives, which
// under a limit on address space is memory lost.
void* mapAligned(std::size_t bytes) {
  const std::size_t size = wholePages(bytes);
  if (size < bytes || size > SIZE_MAX - kLargePageBytes) throw std::bad_alloc();
  const std::size_t mapped = size + kLargePageBytes;
  char* const first = static_cast<char*>(mapAnonymous(mapped));
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(first);
  char* const aligned = first + (kLargePageBytes - at % kLargePageBytes) % kLargePageBytes;
  if (aligned != first) ::munmap(first, static_cast<std::size_t>(aligned - first));
  char* const end = aligned + size;
  if (end != first + mapped) ::munmap(end, static_cast<std::size_t>(first + mapped - end));
  return aligned;
}

// Small pages even where the system gives large ones to any memory that
// lies on their bounds, as a mapping of this size often does: a large page
// is resident whole from its first touch.
void* mapSmallPages(std::size_t bytes) {
  const std::size_t size = wholePages(bytes);
  if (size < bytes) throw std::bad_alloc();
  void* storage = mapAnonymous(size);
#if defined(MADV_NOHUGEPAGE)
  ::madvise(storage, size, MADV_NOHUGEPAGE);
#endif
  return storage;
}

#endif

}  // namespace

bool startsZeroed(std::size_t bytes, PageSize) noexcept {
  return isMapped(bytes);
}

void* allocatePages(std::size_t bytes, PageSize pages) {
  // No process has half its address space to give: such a size is refused
  // before it reaches an aligned allocation of the C library, which on
  // Windows may add the alignment to it, wrap around and hand back a
  // small block.
  if (bytes > SIZE_MAX / 2) throw std::bad_alloc();
#if defined(__linux__)
  if (!isMapped(bytes)) return ::operator new(bytes, kCacheLine);
  if (pages == PageSize::kSmall) return mapSmallPages(bytes);
  void* storage = mapAligned(bytes);
#if defined(MADV_HUGEPAGE)
  // Only advice: where it is refused, or large pages are off, the pages are
  // small ones, as for any other memory.
  ::madvise(storage, bytes, MADV_HUGEPAGE);
#endif
  return storage;
#else
  if (!isLarge(bytes, pages)) return ::operator new(bytes, kCacheLine);
  return ::operator new (bytes, std::align_val_t{kLargePageBytes});
#endif
}

void freePages(void* storage, std::size_t bytes, PageSize pages) noexcept {
#if defined(__linux__)
  (void)pages;
  if (isMapped(bytes)) {
    ::munmap(storage, wholePages(bytes));
    return;
  }
#else
  if (isLarge(bytes, pages)) {
    ::operator delete (storage, std::align_val_t{kLargePageBytes});
    return;
  }
#endif
  ::operator delete(storage, kCacheLine);
}

bool shrinkPages(void* storage, std::size_t bytes, std::size_t kept, PageSize pages) noexcept {
#if defined(__linux__)
  if (!isLarge(bytes, pages) || !isLarge(kept, pages)) return false;
  const std::size_t keptPages = wholePages(kept);
  const std::size_t allPages = wholePages(bytes);
  if (keptPages < allPages) ::munmap(static_cast<char*>(storage) + keptPages, allPages - keptPages);
  return true;
#else
  (void)storage;
  (void)bytes;
  (void)kept;
  (void)pages;
  return false;
#endif
}

}  // namespace sorvadel
