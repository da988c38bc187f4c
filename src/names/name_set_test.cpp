/*
 * Checks sets of names that treat spellings differing in letter case as one name and keep the
 * spelling inserted first. Names go in through `insert`, and a set must be put in order before
 * `begin()` or `end()` may be called on it. Results are mostly read back through `members` and
 * compared as strings, so a comparison covers order, spelling and absence of duplicates at once.
 * The tables of cases cover putting in order, `difference` and sets made by `excluding`, and
 * single tests add long names, many names, growth and lifetimes.
 */
#include "names/name_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/set_members.h"

namespace sorvadel {
namespace {

using testing::members;

// Drops what `insert` returns, so equivalent names in the list fold into the first of them. The
// set comes back without having been put in order.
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

// Putting in order is a step of its own: nothing iterates a set out of it,
// and a set put in order no longer knows what it held back.
TEST(NameSetTest, OrderIsAStepOfItsOwn) {
  NameSet set = setOf({"Zeta", "alpha"});
  EXPECT_FALSE(set.isInOrder());
  EXPECT_THROW(set.begin(), std::logic_error);
  set.putInOrder();
  EXPECT_TRUE(set.isInOrder());
  EXPECT_EQ(*set.begin(), "alpha");
  // An insertion after the ordering undoes it, so `end()` must throw again just as `begin()` did
  // before the first ordering.
  set.insert("beta");
  EXPECT_THROW(set.end(), std::logic_error);
  NameSet excluded = setOf({"gone"});
  NameSet excluding = NameSet::excluding(excluded);
  excluding.insert("kept");
  excluding.putInOrder();
  // The excluded "gone" was never inserted here, and the call must throw all the same: having been
  // put in order is what rules it out, not what the set contains.
  EXPECT_THROW(std::move(excluding).withoutExcluded(), std::logic_error);
}

TEST(NameSetTest, IteratesInNameOrder) {
  // Spaces count, so "lobby", "lobby " and " Lobby" are three names, and a name comes before a
  // longer one it begins. "_x" before "alpha" shows that letters compare in lower case: '_' (0x5F)
  // lies after 'A' (0x41) but before 'a' (0x61). By plain bytes "Apple" would come before "alpha".
  NameSet set = setOf({"Zeta", "lobby ", "_x", "alpha", "lobby", "", " Lobby", "Apple"});
  EXPECT_EQ(members(set), (std::vector<std::string>{"", " Lobby", "_x", "alpha", "Apple", "lobby",
                                                    "lobby ", "Zeta"}));
}

TEST(NameSetTest, InsertsAfterIteratingKeepTheOrderAndTheSpelling) {
  NameSet set = setOf({"Games", "Chat"});
  EXPECT_EQ(members(set), (std::vector<std::string>{"Chat", "Games"}));
  // Lookups must still work once the set has been iterated: "GAMES" has to find "Games" and leave
  // its spelling alone.
  EXPECT_FALSE(set.insert("GAMES"));
  EXPECT_TRUE(set.insert("Arcade"));
  EXPECT_TRUE(set.insert("Lobby"));
  EXPECT_EQ(members(set), (std::vector<std::string>{"Arcade", "Chat", "Games", "Lobby"}));
}

// The names told, piece by piece.
class TellsPieces final : public SortedPieces {
 public:
  // Copies each name into a string of its own, so that `told` does not depend on the run's storage
  // after the call.
  void take(const NameRun& piece) override {
    ++pieces;
    piece.forEach([this](std::string_view name) { told.emplace_back(name); });
  }
  int pieces = 0;
  std::vector<std::string> told;
};

struct InOrderCase {
  const char* label;
  std::vector<std::string> before;  // inserted, then iterated
  std::vector<std::string> after;   // inserted after that
  std::vector<std::string> expected;
};

void PrintTo(const InOrderCase& c, std::ostream* os) {
  *os << c.label;
}

class PutInOrderTest : public ::testing::TestWithParam<InOrderCase> {};

TEST_P(PutInOrderTest, TellsEveryMemberInOrderOnce) {
  const InOrderCase& c = GetParam();
  NameSet set;
  for (const std::string& name : c.before) set.insert(name);
  // Skipped when nothing came before, so that in "never_sorted" the call that tells the pieces is
  // also the first to put the set in order.
  if (!c.before.empty()) set.putInOrder();
  for (const std::string& name : c.after) set.insert(name);
  TellsPieces pieces;
  set.putInOrder(&pieces);
  EXPECT_EQ(pieces.told, c.expected);
  // A set already in order is still told, as one piece; an empty set makes no call to `take`.
  EXPECT_EQ(pieces.pieces, c.expected.empty() ? 0 : 1);
  EXPECT_EQ(members(set), c.expected) << "the set is left in order";
}

// In "sorted_then_more", "B" is dropped as equivalent to "b", while "a" and "C" must land before
// and between the names ordered earlier, giving a, b, C, d.
INSTANTIATE_TEST_SUITE_P(
    Sets, PutInOrderTest,
    ::testing::Values(InOrderCase{"empty", {}, {}, {}},
                      InOrderCase{"never_sorted", {}, {"b", "C", "a"}, {"a", "b", "C"}},
                      InOrderCase{"sorted_already", {"b", "C", "a"}, {}, {"a", "b", "C"}},
                      InOrderCase{
                          "sorted_then_more", {"b", "d"}, {"C", "a", "B"}, {"a", "b", "C", "d"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NameSetTest, KeepsItsOwnCopies) {
  NameSet set;
  std::string name = "Lobby";
  set.insert(name);
  // Has the same length as "Lobby", so the string can overwrite its buffer in place; a set that
  // held a view of it would then show the new bytes.
  name = "Xxxxx";
  EXPECT_EQ(members(set), std::vector<std::string>{"Lobby"});
}

TEST(NameSetTest, HoldsLongAndEmptyNames) {
  const std::string huge(3 << 20, 'q');
  NameSet set = setOf({huge, "", "q"});
  // Differs from `huge` in each of its 3 << 20 (3,145,728) bytes, yet is equivalent to it once
  // case is ignored.
  EXPECT_FALSE(set.insert(std::string(3 << 20, 'Q')));
  EXPECT_EQ(members(set), (std::vector<std::string>{"", "q", huge}));
}

TEST(NameSetTest, MatchesAnOrderedTreeOnManyNames) {
  // A fixed seed gives the same names on each run, so a failure can be repeated.
  std::mt19937 random(11);
  NameSet set;
  std::set<std::string, NameLess> reference;
  // 50000 draws from 20000 numbers repeat often, so both new names and equivalents of earlier ones
  // are inserted.
  for (int i = 0; i < 50000; ++i) {
    std::string name = "Room " + std::to_string(random() % 20000);
    for (char& byte : name) {
      // Changes letters at random, making spellings such as "RoOM 17". The cast to unsigned char
      // is needed because `toupper` is undefined for negative values other than EOF.
      if (random() % 2) byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
    }
    ASSERT_EQ(set.insert(name), reference.insert(name).second) << name;
    ASSERT_EQ(set.size(), reference.size());
  }
  // `std::set` also keeps the element inserted first, so the spellings must agree as well as the
  // order.
  EXPECT_EQ(members(set), std::vector<std::string>(reference.begin(), reference.end()));
}

struct DifferenceCase {
  const char* label;
  std::vector<std::string_view> a;
  std::vector<std::string_view> b;
  std::vector<std::string> expected;
};

void PrintTo(const DifferenceCase& c, std::ostream* os) {
  *os << c.label;
}

class DifferenceTest : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(DifferenceTest, KeepsMembersOfTheFirstWithoutAnEquivalentInTheSecond) {
  const DifferenceCase& c = GetParam();
  NameSet a, b;
  for (const auto name : c.a) a.insert(name);
  for (const auto name : c.b) b.insert(name);
  // Taken before the call, to show below that `difference` leaves operands passed as lvalues
  // unchanged.
  const std::vector<std::string> aBefore = members(a), bBefore = members(b);
  NameSet result = difference(a, b);
  EXPECT_EQ(members(result), c.expected);
  EXPECT_EQ(result.size(), c.expected.size());
  EXPECT_EQ(members(a), aBefore);
  EXPECT_EQ(members(b), bBefore);
  // The result finds its own members like any other set.
  for (const std::string& name : c.expected) EXPECT_FALSE(result.insert(name)) << name;
}

// What remains keeps the first operand's spelling: {"CHAT", "zoo"} without {"Zoo"} leaves "CHAT".
// Case is ignored in the match but a trailing space is not, so "LOBBY" does not remove "lobby ".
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

TEST(DifferenceTest, OfASetAndItselfIsEmpty) {
  NameSet set;
  for (const char* name : {"Lobby", "chat", "Games"}) set.insert(name);
  const NameSet left = difference(std::move(set), set);
  EXPECT_EQ(left.size(), 0u);
  // Nothing here puts `left` in order, so this also requires that `begin()` and `end()` accept an
  // empty difference as it is returned.
  EXPECT_EQ(left.begin(), left.end());
}

TEST(DifferenceTest, ResultOutlivesItsOperands) {
  NameSet result;
  {
    NameSet a = setOf({"Lobby", "Games", "Chat"});
    NameSet b = setOf({"games"});
    result = difference(a, b);
  }
  // Both operands are destroyed by now, so these lookups and the names read below must rest on
  // storage that `result` keeps alive.
  EXPECT_TRUE(result.insert("Arcade"));
  EXPECT_FALSE(result.insert("lobby"));
  EXPECT_EQ(members(result), (std::vector<std::string>{"Arcade", "Chat", "Lobby"}));
}

struct ExcludingCase {
  const char* label;
  std::vector<std::string_view> excluded;
  std::vector<std::string_view> inserted;
  // What each insertion returns, then the set's size after it.
  std::vector<bool> added;
  std::vector<std::size_t> sizes;
  // Includes excluded names that were inserted, in the spelling of the insertion; `left` is the
  // same list without them.
  std::vector<std::string> members;
  std::vector<std::string> left;
};

void PrintTo(const ExcludingCase& c, std::ostream* os) {
  *os << c.label;
}

class ExcludingTest : public ::testing::TestWithParam<ExcludingCase> {};

// A set made excluding another behaves as a plain set with the same
// insertions, and without the excluded names it is their plain difference.
TEST_P(ExcludingTest, BehavesAsAPlainSetAndLeavesTheExcludedOut) {
  const ExcludingCase& c = GetParam();
  NameSet excluded = [&] {
    NameSet set;
    for (const auto name : c.excluded) set.insert(name);
    return set;
  }();
  NameSet set = NameSet::excluding(excluded);
  EXPECT_EQ(set.size(), 0u);
  std::vector<bool> added;
  std::vector<std::size_t> sizes;
  for (const auto name : c.inserted) {
    added.push_back(set.insert(name));
    sizes.push_back(set.size());
  }
  EXPECT_EQ(added, c.added);
  EXPECT_EQ(sizes, c.sizes);
  for (const auto name : c.excluded) {
    // An excluded name counts as contained once it has been inserted: after "GONE" goes in, "Gone"
    // is found, while "Other", excluded but never inserted, is not.
    EXPECT_EQ(set.contains(name),
              std::any_of(c.members.begin(), c.members.end(),
                          [&](const std::string& member) { return equivalentNames(member, name); }))
        << name;
  }

  // A second set with the same insertions, because `withoutExcluded` needs one not yet put in
  // order, while `set` is kept for the ordered route below.
  NameSet again = NameSet::excluding(excluded);
  for (const auto name : c.inserted) again.insert(name);
  NameSet left = std::move(again).withoutExcluded();
  EXPECT_EQ(left.size(), c.left.size());
  EXPECT_EQ(members(left), c.left);

  // Put in order first, it gives the same difference by looking names up.
  EXPECT_EQ(members(set), c.members);
  EXPECT_EQ(members(difference(std::move(set), excluded)), c.left);
  EXPECT_EQ(members(excluded).size(), excluded.size());
}

// In "excluded_counts_once_inserted", "GONE" and "Lobby" are new and bring the size to 2; "gone"
// and "lobby" then return false and leave it there. The member is "GONE", not the "Gone" of the
// excluded set.
INSTANTIATE_TEST_SUITE_P(
    Sets, ExcludingTest,
    ::testing::Values(
        ExcludingCase{"nothing_excluded",
                      {},
                      {"b", "A", "a"},
                      {true, true, false},
                      {1, 2, 2},
                      {"A", "b"},
                      {"A", "b"}},
        ExcludingCase{"excluded_counts_once_inserted",
                      {"Gone", "Other"},
                      {"GONE", "Lobby", "gone", "lobby"},
                      {true, true, false, false},
                      {1, 2, 2, 2},
                      {"GONE", "Lobby"},
                      {"Lobby"}},
        ExcludingCase{
            "excluded_never_inserted", {"Gone"}, {"Lobby"}, {true}, {1}, {"Lobby"}, {"Lobby"}},
        ExcludingCase{
            "all_excluded", {"a", "b"}, {"B", "A"}, {true, true}, {1, 2}, {"A", "B"}, {}}),
    [](const ::testing::TestParamInfo<ExcludingCase>& info) { return info.param.label; });

TEST(ExcludingTest, GrowsPastItsFirstIndexWithTheExcludedStillHeldBack) {
  NameSet excluded;
  for (int i = 0; i < 300; ++i) excluded.insert("gone " + std::to_string(i));
  NameSet set = NameSet::excluding(excluded);
  // Far fewer than the 1150 names that follow, so the set has to grow while it still tells
  // excluded names from inserted ones.
  set.reserve(50);
  for (int i = 0; i < 1000; ++i) set.insert("Room " + std::to_string(i));
  // Steps by two, so 150 of the 300 excluded names are inserted: 1000 + 150 gives the size of
  // 1150. "gone 4" is among them and "gone 5" is not.
  for (int i = 0; i < 300; i += 2) set.insert("GONE " + std::to_string(i));
  EXPECT_EQ(set.size(), 1150u);
  EXPECT_TRUE(set.contains("gone 4"));
  EXPECT_FALSE(set.contains("gone 5"));
  NameSet left = std::move(set).withoutExcluded();
  EXPECT_EQ(left.size(), 1000u);
  // Needed before the loop, whose call to `begin()` would throw on a set out of order.
  left.putInOrder();
  for (const std::string_view name : left) EXPECT_TRUE(name.starts_with("Room ")) << name;
}

}  // namespace
}  // namespace sorvadel
