#include "names/name_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/set_members.h"

namespace sorvadel {
namespace {

using testing::members;

NameSet setOf(std::initializer_list<std::string_view> names) {
  NameSet set;
  for (const std::string_view name : names) set.insert(name);
  return set;
}

TEST(NameSetTest, KeepsTheFirstSpelling) {
  NameSet set;
  EXPECT_TRUE(set.insert("Lobby"));
  EXPECT_FALSE(set.insert("LOBBY"));
  EXPECT_FALSE(set.insert("lobby"));
  EXPECT_EQ(set.size(), 1u);
  EXPECT_EQ(members(set), std::vector<std::string>{"Lobby"});
}

TEST(NameSetTest, IteratesInNameOrder) {
  const NameSet set = setOf({"Zeta", "lobby ", "_x", "alpha", "lobby", "", " Lobby", "Apple"});
  EXPECT_EQ(members(set), (std::vector<std::string>{"", " Lobby", "_x", "alpha", "Apple", "lobby",
                                                    "lobby ", "Zeta"}));
}

TEST(NameSetTest, InsertsAfterIteratingKeepTheOrderAndTheSpelling) {
  NameSet set = setOf({"Games", "Chat"});
  EXPECT_EQ(members(set), (std::vector<std::string>{"Chat", "Games"}));
  EXPECT_FALSE(set.insert("GAMES"));
  EXPECT_TRUE(set.insert("Arcade"));
  EXPECT_TRUE(set.insert("Lobby"));
  EXPECT_EQ(members(set), (std::vector<std::string>{"Arcade", "Chat", "Games", "Lobby"}));
}

TEST(NameSetTest, KeepsItsOwnCopies) {
  NameSet set;
  std::string name = "Lobby";
  set.insert(name);
  name = "Xxxxx";
  EXPECT_EQ(members(set), std::vector<std::string>{"Lobby"});
}

TEST(NameSetTest, HoldsLongAndEmptyNames) {
  const std::string huge(3 << 20, 'q');
  NameSet set = setOf({huge, "", "q"});
  EXPECT_FALSE(set.insert(std::string(3 << 20, 'Q')));
  EXPECT_EQ(members(set), (std::vector<std::string>{"", "q", huge}));
}

TEST(NameSetTest, MatchesAnOrderedTreeOnManyNames) {
  std::mt19937 random(11);
  NameSet set;
  std::set<std::string, NameLess> reference;
  for (int i = 0; i < 50000; ++i) {
    std::string name = "Room " + std::to_string(random() % 20000);
    for (char& byte : name) {
      if (random() % 2) byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
    }
    ASSERT_EQ(set.insert(name), reference.insert(name).second) << name;
    ASSERT_EQ(set.size(), reference.size());
  }
  EXPECT_EQ(members(set), std::vector<std::string>(reference.begin(), reference.end()));
}

struct DifferenceCase {
  const char* label;
  std::vector<std::string_view> a;
  std::vector<std::string_view> b;
  std::vector<std::string> expected;
};

class DifferenceTest : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(DifferenceTest, KeepsMembersOfTheFirstWithoutAnEquivalentInTheSecond) {
  const DifferenceCase& c = GetParam();
  NameSet a, b;
  for (const auto name : c.a) a.insert(name);
  for (const auto name : c.b) b.insert(name);
  const std::vector<std::string> aBefore = members(a), bBefore = members(b);
  NameSet result = difference(a, b);
  EXPECT_EQ(members(result), c.expected);
  EXPECT_EQ(result.size(), c.expected.size());
  EXPECT_EQ(members(a), aBefore);
  EXPECT_EQ(members(b), bBefore);
  // The result finds its own members like any other set.
  for (const std::string& name : c.expected) EXPECT_FALSE(result.insert(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, DifferenceTest,
    ::testing::Values(
        DifferenceCase{"other_case_removed", {"Lobby", "Games"}, {"GAMES"}, {"Lobby"}},
        DifferenceCase{"equal_sets", {"a", "b"}, {"B", "A"}, {}},
        DifferenceCase{"empty_second", {"b", "a"}, {}, {"a", "b"}},
        DifferenceCase{"empty_first", {}, {"a"}, {}},
        DifferenceCase{"disjoint_interleaved", {"a", "c", "e"}, {"b", "d", "f"}, {"a", "c", "e"}},
        DifferenceCase{"trailing_space_differs", {"lobby "}, {"LOBBY"}, {"lobby "}},
        DifferenceCase{"first_spelling_from_first_operand", {"CHAT", "zoo"}, {"Zoo"}, {"CHAT"}},
        DifferenceCase{"second_longer", {"m"}, {"a", "b", "m", "z"}, {}}),
    [](const ::testing::TestParamInfo<DifferenceCase>& info) { return info.param.label; });

TEST(DifferenceTest, ResultOutlivesItsOperands) {
  NameSet result;
  {
    NameSet a = setOf({"Lobby", "Games", "Chat"});
    NameSet b = setOf({"games"});
    result = difference(a, b);
  }
  EXPECT_TRUE(result.insert("Arcade"));
  EXPECT_FALSE(result.insert("lobby"));
  EXPECT_EQ(members(result), (std::vector<std::string>{"Arcade", "Chat", "Lobby"}));
}

}  // namespace
}  // namespace sorvadel
