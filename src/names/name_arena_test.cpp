#include "names/name_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/resident_pages.h"

namespace sorvadel {
namespace {

using namespace std::string_literals;

// Names of every length class come back byte for byte, and each stays where
// it was stored while more are stored after it, in its block or in new ones.
TEST(NameArenaTest, NamesComeBackAsStoredWhateverTheirLength) {
  const std::vector<std::string> names{
      ""s,
      "a"s,
      "\xFF"s,
      "Room\0\xFF"s,
      std::string(254, 'x'),
      std::string(255, 'y'),
      std::string(256, '\xFF'),
      std::string(70000, 'z'),
      std::string(3 << 20, 'w'),
  };
  NameArena arena;
  std::vector<StoredName> stored;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& name : names) stored.push_back(arena.store(name));
  }
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(nameOf(stored[i]), names[i % names.size()]) << "name " << i;
  }
}

#if defined(__linux__)
// The first block of an arena that foresees many names is brought into
// memory ahead, as far as they would reach, whether they were foreseen
// before its first name or after it.
TEST(NameArenaTest, ForeseenNamesHaveTheFirstBlockBroughtInAsFarAsTheyReach) {
  if (!testing::systemBringsPagesIn()) GTEST_SKIP() << "this kernel cannot bring pages in ahead";
  for (const bool beforeTheFirst : {true, false}) {
    SCOPED_TRACE(beforeTheFirst ? "foreseen before the first name" : "after it");
    NameArena arena;
    if (beforeTheFirst) arena.foresee(10000);
    const char* const block = arena.store("first");
    if (!beforeTheFirst) arena.foresee(10000);
    // Ten thousand names reach past the first 64 KiB, and not into the last
    // of the block's 2 MiB.
    constexpr std::size_t kReached = std::size_t{64} << 10;
    constexpr std::size_t kUnreached = std::size_t{1} << 20;
    EXPECT_TRUE(testing::broughtInAsFarAs(block, kReached, kUnreached, 2 * kUnreached));
  }
}
#endif

}  // namespace
}  // namespace sorvadel
