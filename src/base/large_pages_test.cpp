#include "base/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/resident_pages.h"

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
  PageAllocator<std::uint64_t> allocator;
  EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / 4)), std::bad_alloc);
}

TEST(LargePagesTest, AContainerGrowsAcrossLargePagesAndKeepsItsElements) {
  std::vector<std::uint64_t, PageAllocator<std::uint64_t>> values;
  const std::size_t count = 3 * kLargePageBytes / sizeof(std::uint64_t) + 7;
  for (std::size_t i = 0; i < count; ++i) values.push_back(i * 3);
  for (std::size_t i = 0; i < count; i += 4099) ASSERT_EQ(values[i], i * 3);
  EXPECT_EQ(values.back(), (count - 1) * 3);
}

// Each block taken is new storage of the size asked, reads as zeros, and
// outlives what took it; giving back the block held ahead changes none.
TEST(LargePagesTest, BlocksTakenAheadAreFreshStorageOfTheirSize) {
  const std::size_t bytes = 2 * kLargePageBytes;
  std::vector<PageBlock> taken;
  {
    BlocksAhead ahead(bytes);
    for (int i = 0; i < 4; ++i) {
      if (i == 2) ahead.release();
      taken.push_back(ahead.take());
    }
    BlocksAhead moved(std::move(ahead));
    taken.push_back(moved.take());
  }
  for (std::size_t i = 0; i < taken.size(); ++i) {
    SCOPED_TRACE(i);
    const PageBlock& block = taken[i];
    ASSERT_EQ(block.size(), bytes);
    EXPECT_EQ(addressOf(block.get()) % kLargePageBytes, 0u);
    for (std::size_t at = 0; at < bytes; at += 4096) ASSERT_EQ(block.get()[at], 0) << at;
    block.get()[0] = static_cast<char>(i + 1);
    block.get()[bytes - 1] = static_cast<char>(i + 1);
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(taken[j].get(), block.get());
  }
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].get()[0], static_cast<char>(i + 1));
    EXPECT_EQ(taken[i].get()[bytes - 1], static_cast<char>(i + 1));
  }
}

#if defined(__linux__)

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
// ones are, so that a block of them can be brought into memory ahead: as far
// as it was asked to, and no further. Less comes from the heap.
TEST(LargePagesTest, SmallPagesOfALargePageOrMoreAreBroughtInAheadAsFarAsAsked) {
  EXPECT_FALSE(PageBlock(kLargePageBytes - 1, PageSize::kSmall).startsZeroed());
  PageBlock block(3 * kLargePageBytes, PageSize::kSmall);
  ASSERT_TRUE(block.startsZeroed());
  EXPECT_EQ(addressOf(block.get()) % testing::pageSize(), 0u);
  if (!testing::systemBringsPagesIn()) GTEST_SKIP() << "this kernel cannot bring pages in ahead";
  const std::size_t asked = kLargePageBytes + 3 * testing::pageSize();
  block.populateAhead(asked);
  EXPECT_TRUE(testing::broughtInAsFarAs(block.get(), asked, asked, block.size()));
  for (std::size_t at = 0; at < block.size(); at += testing::pageSize()) {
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
