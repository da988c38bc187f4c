#pragma once

// What the tests of memory brought in ahead look at: which pages of some
// storage are in memory, whether this kernel brings pages in on request at
// all, and whether storage came in as far as it was asked to. Linux only.
#if defined(__linux__)
#include <gtest/gtest.h>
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

// Whether storage brought into memory ahead came in as far as it was asked
// to and no further: the pages of the `reached` bytes at `start` come into
// memory within the wait of eventually(), and then none of those from
// `start + outFrom` up to `start + outTo` is in. Each bound begins a page.
inline ::testing::AssertionResult broughtInAsFarAs(const char* start, std::size_t reached,
                                                   std::size_t outFrom, std::size_t outTo) {
  const std::size_t asked = reached / pageSize();
  if (!eventually([&] { return residentPages(start, reached) == asked; })) {
    return ::testing::AssertionFailure() << residentPages(start, reached) << " of the " << asked
                                         << " pages asked for are in memory";
  }
  const std::size_t past = residentPages(start + outFrom, outTo - outFrom);
  if (past != 0) {
    return ::testing::AssertionFailure() << past << " of the " << (outTo - outFrom) / pageSize()
                                         << " pages past those asked for are in memory too";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace sorvadel::testing

#endif
