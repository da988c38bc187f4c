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
    EXPECT_EQ(index.find(keys[i], [&](std::uint32_t member) { return member == i; }), i);
  }
  EXPECT_EQ(index.find(keys[0], [](std::uint32_t) { return false; }), NameIndex::kNotFound);
}

TEST(NameIndexTest, TagZeroIsNeverAFreeSlot) {
  NameIndex index;
  index.reset(1);
  const std::uint32_t key = NameIndex::keyOf(0x00FFFFFFFFFFFFFFULL);  // top byte 0
  index.add(key, 7);
  EXPECT_EQ(index.find(key, [](std::uint32_t member) { return member == 7; }), 7u);
  EXPECT_EQ(index.firstCandidate(key), 7u);
}

TEST(NameIndexTest, ResetEmptiesAndMakesRoom) {
  NameIndex index;
  index.reset(10);
  const std::uint32_t key = NameIndex::keyOf(0x1234567890ABCDEFULL);
  index.add(key, 1);
  index.reset(1000);
  EXPECT_GE(index.capacity(), 1000u);
  EXPECT_EQ(index.find(key, [](std::uint32_t) { return true; }), NameIndex::kNotFound);
  EXPECT_EQ(index.firstCandidate(key), NameIndex::kNotFound);
}

}  // namespace
}  // namespace sorvadel
