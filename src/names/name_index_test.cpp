#include "names/name_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sorvadel {
namespace {

// Keys chosen to land in one group, with one tag or several: the probe must
// go on into the next groups and still find each member.
TEST(NameIndexTest, FindsMembersWhoseGroupsOverflow) {
  NameIndex index;
  index.reset(40);
  ASSERT_GE(index.capacity(), 40u);
  std::vector<std::uint32_t> keys;
  for (std::uint32_t i = 0; i < 40; ++i) {
    const std::uint64_t sameGroup = 0x0000000000000005ULL;
    const std::uint64_t tag = static_cast<std::uint64_t>(i % 3 + 1) << 56;
    keys.push_back(NameIndex::keyOf(tag | sameGroup));
    index.add(keys.back(), i);
  }
  for (std::uint32_t i = 0; i < 40; ++i) {
    EXPECT_EQ(index.find(keys[i], [&](std::uint32_t member) { return member == i; }).member, i);
  }
  EXPECT_EQ(index.find(keys[0], [](std::uint32_t) { return false; }).member, NameIndex::kNotFound);
}

TEST(NameIndexTest, NoKeyLooksLikeAFreeSlot) {
  NameIndex index;
  for (const std::uint64_t hash : {0x00FFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL}) {
    const std::uint32_t key = NameIndex::keyOf(hash);
    EXPECT_NE(key >> 24, 0u);
    index.reset(1);
    index.add(key, 7);
    EXPECT_EQ(index.find(key, [](std::uint32_t member) { return member == 7; }).member, 7u);
    EXPECT_EQ(index.firstCandidate(key), 7u);
  }
}

// The highest tag, in a full group, just below the four bytes past its last
// slot: a lookup of a name not there must go on to the next group and never
// take a byte past the slots for a hit or a free slot. An index small enough
// for the heap, and one large enough for storage of its own.
TEST(NameIndexTest, FullGroupWithTheHighestTag) {
  for (const std::size_t members : {40, 400000}) {
    SCOPED_TRACE(members);
    NameIndex index;
    index.reset(members);
    const std::uint32_t key = NameIndex::keyOf(0xFE00000000000003ULL);
    ASSERT_EQ(key >> 24, 0xFFu);
    for (std::uint32_t i = 0; i < 12; ++i) index.add(key, i);
    std::vector<std::uint32_t> compared;
    const NameIndex::Probe probe = index.find(key, [&](std::uint32_t member) {
      compared.push_back(member);
      return false;
    });
    EXPECT_EQ(probe.member, NameIndex::kNotFound);
    EXPECT_EQ(compared, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    index.addAt(probe, key, 12);
    EXPECT_EQ(index.find(key, [](std::uint32_t member) { return member == 12; }).member, 12u);
    for (std::uint32_t i = 0; i <= 12; ++i) {
      EXPECT_EQ(index.find(key, [&](std::uint32_t member) { return member == i; }).member, i);
    }
  }
}

TEST(NameIndexTest, ResetEmptiesAndMakesRoom) {
  NameIndex index;
  index.reset(10);
  const std::uint32_t key = NameIndex::keyOf(0x1234567890ABCDEFULL);
  index.add(key, 1);
  index.reset(1000);
  EXPECT_GE(index.capacity(), 1000u);
  EXPECT_EQ(index.find(key, [](std::uint32_t) { return true; }).member, NameIndex::kNotFound);
  EXPECT_EQ(index.firstCandidate(key), NameIndex::kNotFound);
}

}  // namespace
}  // namespace sorvadel
