#include "base/large_pages.h"

#include <gtest/gtest.h>
#if defined(__linux__)
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace sorvadel {
namespace {

std::uintptr_t addressOf(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p);
}

TEST(LargePagesTest, StorageIsAlignedForItsSizeAndWritableToItsLastByte) {
  struct Case {
    std::size_t bytes;
    PageSize pages;
    std::size_t alignment;
  };
  const Case cases[] = {
      {1, PageSize::kLarge, 64},
      {kLargePageBytes - 1, PageSize::kLarge, 64},
      {kLargePageBytes, PageSize::kLarge, kLargePageBytes},
      {3 * kLargePageBytes + 5, PageSize::kLarge, kLargePageBytes},
      {kLargePageBytes, PageSize::kSmall, 64},
      {3 * kLargePageBytes + 5, PageSize::kSmall, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + (c.pages == PageSize::kLarge ? " large" : " small"));
    PageBlock block(c.bytes, c.pages);
    ASSERT_NE(block.get(), nullptr);
    EXPECT_EQ(block.size(), c.bytes);
    EXPECT_EQ(addressOf(block.get()) % c.alignment, 0u);
    block.get()[0] = 1;
    block.get()[c.bytes - 1] = 2;
    PageBlock moved(std::move(block));
    EXPECT_EQ(block.get(), nullptr);
    EXPECT_EQ(moved.get()[c.bytes - 1], 2);
  }
}

// Small storage is the C++ allocator's, which throws the same.
TEST(LargePagesTest, LargeStorageThatCannotBeHadThrowsBadAlloc) {
  for (const std::size_t bytes :
       {SIZE_MAX, SIZE_MAX - 4096, SIZE_MAX - kLargePageBytes, SIZE_MAX - 3 * kLargePageBytes}) {
    EXPECT_THROW(PageBlock(bytes, PageSize::kLarge), std::bad_alloc) << bytes;
  }
}

#if defined(__linux__)
std::size_t pageSize() {
  return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

struct Mapping {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::string flags;  // the kernel's VmFlags
};

// The process's mapping that holds `p`, as /proc/self/smaps tells it.
Mapping mappingOf(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  Mapping found;
  bool inIt = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long long begin, end;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &begin, &end) == 2 &&
        line.find(':') > line.find(' ')) {
      inIt = addressOf(p) >= begin && addressOf(p) < end;
      if (inIt) found = {begin, end, ""};
    } else if (inIt && line.starts_with("VmFlags:")) {
      found.flags = line.substr(8);
    }
  }
  return found;
}

// The process's address space, in bytes.
std::uint64_t addressSpace() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

bool hasFlag(const std::string& flags, const std::string& flag) {
  std::istringstream words(flags);
  for (std::string word; words >> word;) {
    if (word == flag) return true;
  }
  return false;
}

TEST(LargePagesTest, LargeStorageIsMarkedForLargePagesAndTakesNoMoreAddressSpaceThanItsPages) {
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
    GTEST_SKIP() << "this kernel has no large pages for ordinary memory";
  }
  const std::size_t bytes = 3 * kLargePageBytes + 5;
  const std::uint64_t spaceBefore = addressSpace();
  const PageBlock large(bytes, PageSize::kLarge);
  // Rounded up to small pages, and nothing of the alignment left over.
  EXPECT_EQ(addressSpace() - spaceBefore, (bytes + 4095) / 4096 * 4096);
  const Mapping mapping = mappingOf(large.get());
  ASSERT_NE(mapping.end, 0u) << "found in /proc/self/smaps";
  EXPECT_TRUE(hasFlag(mapping.flags, "hg")) << mapping.flags;
  EXPECT_EQ(mapping.begin, addressOf(large.get()));

  // Small pages stay small even where the system gives large ones to any
  // memory that can hold them.
  const PageBlock small(bytes, PageSize::kSmall);
  EXPECT_FALSE(hasFlag(mappingOf(small.get()).flags, "hg"));
  EXPECT_TRUE(hasFlag(mappingOf(small.get()).flags, "nh")) << mappingOf(small.get()).flags;
}

// Small pages of a large page or more are mapped on their own, as large
// ones are, and start zeroed. Less comes from the heap.
TEST(LargePagesTest, SmallPagesOfALargePageOrMoreAreMappedOnTheirOwn) {
  EXPECT_FALSE(PageBlock(kLargePageBytes - 1, PageSize::kSmall).startsZeroed());
  PageBlock block(3 * kLargePageBytes, PageSize::kSmall);
  ASSERT_TRUE(block.startsZeroed());
  EXPECT_EQ(addressOf(block.get()) % pageSize(), 0u);
  for (std::size_t at = 0; at < block.size(); at += pageSize()) {
    ASSERT_EQ(block.get()[at], 0) << at;
  }
}

// What a shrunk block keeps reads as it was written, and what it gives back
// leaves the address space; storage the system cannot take back in part
// keeps its size.
TEST(LargePagesTest, ShrunkStorageKeepsItsFirstBytesAndGivesBackTheRest) {
  const std::size_t bytes = 5 * kLargePageBytes + 100;
  const std::size_t kept = 2 * kLargePageBytes + 3;
  PageBlock large(bytes, PageSize::kLarge);
  for (std::size_t i = 0; i < bytes; i += 4096) large.get()[i] = static_cast<char>(i / 4096);
  const std::uint64_t spaceBefore = addressSpace();
  large.shrink(kept);
  EXPECT_EQ(large.size(), kept);
  EXPECT_EQ(spaceBefore - addressSpace(),
            (bytes + 4095) / 4096 * 4096 - (kept + 4095) / 4096 * 4096);
  for (std::size_t i = 0; i < kept; i += 4096)
    ASSERT_EQ(large.get()[i], static_cast<char>(i / 4096));

  for (const auto& [size, pages, shrunk] :
       {std::tuple{bytes, PageSize::kSmall, kLargePageBytes},
        std::tuple{bytes, PageSize::kLarge, kLargePageBytes - 1},
        std::tuple{kLargePageBytes - 1, PageSize::kLarge, std::size_t{64}}}) {
    PageBlock block(size, pages);
    block.shrink(shrunk);
    EXPECT_EQ(block.size(), size) << size << " to " << shrunk;
  }
}

#endif

}  // namespace
}  // namespace sorvadel
