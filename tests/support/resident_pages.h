#pragma once

// What the tests of memory brought in ahead look at: which pages of some
// storage are in memory, and whether this kernel brings pages in on request
// at all. Linux only.
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace sorvadel::testing {

inline std::size_t pageSize() {
  return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// How many of the pages of the `bytes` bytes at `start`, which begins a page,
// are in memory; SIZE_MAX, which no check expects, when the system cannot
// tell.
inline std::size_t residentPages(const void* start, std::size_t bytes) {
  std::vector<unsigned char> pages((bytes + pageSize() - 1) / pageSize());
  if (::mincore(const_cast<void*>(start), bytes, pages.data()) != 0) return SIZE_MAX;
  std::size_t resident = 0;
  for (const unsigned char page : pages) resident += page & 1;
  return resident;
}

// Whether this kernel brings pages into memory when asked, as the thread
// that does so ahead asks it to.
inline bool systemBringsPagesIn() {
#if defined(MADV_POPULATE_WRITE)
  void* probe =
      ::mmap(nullptr, pageSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  const bool brought = ::madvise(probe, pageSize(), MADV_POPULATE_WRITE) == 0;
  ::munmap(probe, pageSize());
  return brought;
#else
  return false;  // these headers are too old to tell
#endif
}

// Waits, up to a limit far beyond what it takes, for `done` to hold.
template <typename Done>
bool eventually(Done&& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace sorvadel::testing

#endif
