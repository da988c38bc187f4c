#include "names/name_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace sorvadel
