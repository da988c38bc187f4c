#include "names/large_pages.h"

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

// Storage of this much or more is mapped on its own even in small pages:
// it then starts zeroed, with none of its pages yet in memory, so that they
// can be brought in ahead (fault_ahead.h) rather than one by one as it is
// first written. Less is taken from the C library's heap.
constexpr std::size_t kMappedFrom = kLargePageBytes;

bool isMappedSmall(std::size_t bytes, PageSize pages) {
#if defined(__linux__)
  return !isLarge(bytes, pages) && bytes >= kMappedFrom;
#else
  (void)bytes;
  (void)pages;
  return false;
#endif
}

#if defined(__linux__)

std::size_t wholePages(std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

// Mapped straight from the system: an aligned allocation of the C library
// would hold a large page's worth of address space more than it gives, which
// under a limit on address space is memory lost.
void* mapAligned(std::size_t bytes) {
  const std::size_t size = wholePages(bytes);
  if (size < bytes || size > SIZE_MAX - kLargePageBytes) throw std::bad_alloc();
  const std::size_t mapped = size + kLargePageBytes;
  void* start = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  char* const first = static_cast<char*>(start);
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(first);
  char* const aligned = first + (kLargePageBytes - at % kLargePageBytes) % kLargePageBytes;
  if (aligned != first) ::munmap(first, static_cast<std::size_t>(aligned - first));
  char* const end = aligned + size;
  if (end != first + mapped) ::munmap(end, static_cast<std::size_t>(first + mapped - end));
  return aligned;
}

// Small pages, which need no alignment but the system's own.
void* mapPages(std::size_t bytes) {
  const std::size_t size = wholePages(bytes);
  if (size < bytes) throw std::bad_alloc();
  void* start = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  return start;
}

#endif

}  // namespace

bool startsZeroed(std::size_t bytes, PageSize pages) noexcept {
#if defined(__linux__)
  return isLarge(bytes, pages) || isMappedSmall(bytes, pages);
#else
  (void)bytes;
  (void)pages;
  return false;
#endif
}

void* allocatePages(std::size_t bytes, PageSize pages) {
  // No process has half its address space to give: such a size is refused
  // before it reaches an aligned allocation of the C library, which on
  // Windows may add the alignment to it, wrap around and hand back a
  // small block.
  if (bytes > SIZE_MAX / 2) throw std::bad_alloc();
#if defined(__linux__)
  if (isMappedSmall(bytes, pages)) return mapPages(bytes);
#endif
  if (!isLarge(bytes, pages)) return ::operator new(bytes, kCacheLine);
#if defined(__linux__)
  void* storage = mapAligned(bytes);
#if defined(MADV_HUGEPAGE)
  // Only advice: where it is refused, or large pages are off, the pages are
  // small ones, as for any other memory.
  ::madvise(storage, bytes, MADV_HUGEPAGE);
#endif
  return storage;
#else
  return ::operator new (bytes, std::align_val_t{kLargePageBytes});
#endif
}

void freePages(void* storage, std::size_t bytes, PageSize pages) noexcept {
  if (!isLarge(bytes, pages) && !isMappedSmall(bytes, pages)) {
    ::operator delete(storage, kCacheLine);
    return;
  }
#if defined(__linux__)
  ::munmap(storage, wholePages(bytes));
#else
  ::operator delete (storage, std::align_val_t{kLargePageBytes});
#endif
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

PageBlock BlocksAhead::take() {
  PageBlock taken = next_.get() != nullptr ? std::move(next_) : PageBlock(bytes_);
  try {
    next_ = PageBlock(bytes_);
    next_.faultInAhead();
  } catch (const std::bad_alloc&) {
    // Without a block ahead, the next one is only slower to fill.
  }
  return taken;
}

}  // namespace sorvadel
