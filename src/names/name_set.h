#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "names/name_arena.h"
#include "names/name_less.h"

namespace sorvadel {

// An ordered set of room names under NameLess that never holds two
// equivalent names; the spelling inserted first is the one kept.
//
// Membership is found by hashing the folded name, so an insertion takes
// constant time on average; the members are put in NameLess order when they
// are first iterated after an insertion. Any operation that needs memory
// throws std::bad_alloc when it cannot get it; the set is then unchanged or
// holds the name, never half of it.
class NameSet {
 public:
  using const_iterator = std::vector<std::string_view>::const_iterator;

  NameSet();
  NameSet(NameSet&&) noexcept = default;
  NameSet& operator=(NameSet&&) noexcept = default;
  NameSet(const NameSet&) = delete;
  NameSet& operator=(const NameSet&) = delete;

  // Adds a copy of `name` unless an equivalent name is present. Returns
  // whether it was added. Invalidates iterators.
  bool insert(std::string_view name);

  std::size_t size() const { return members_.size(); }

  // Inserts the names in order, calling afterEach(size()) after each one,
  // exactly as one insert after another would. It is faster: it fetches the
  // memory that a group of names will need all at once, rather than waiting
  // on each fetch in turn.
  template <typename AfterEach>
  void insertEach(std::span<const std::string_view> names, AfterEach&& afterEach) {
    std::uint64_t hashes[kGroupSize];
    for (std::size_t first = 0; first < names.size(); first += kGroupSize) {
      const auto group = names.subspan(first, std::min(kGroupSize, names.size() - first));
      prepareGroup(group, hashes);
      for (std::size_t i = 0; i < group.size(); ++i) {
        insertHashed(group[i], hashes[i]);
        afterEach(size());
      }
    }
  }

  // The members in ascending NameLess order, each in its stored spelling.
  const_iterator begin() const;
  const_iterator end() const;

  // Every member of `a` with no equivalent in `b`, in `a`'s spelling.
  friend NameSet difference(const NameSet& a, const NameSet& b);

 private:
  explicit NameSet(std::shared_ptr<NameArena> arena);

  static constexpr std::size_t kGroupSize = 16;

  bool insertHashed(std::string_view name, std::uint64_t hash);
  // Hashes the names and starts fetching what their insertion will read.
  void prepareGroup(std::span<const std::string_view> names, std::uint64_t* hashes);
  void makeRoomForOneMore();
  void sortMembers() const;
  void rebuildIndex(std::size_t slotCount);
  void growIndex(std::size_t slotCount);
  void placeInIndex(std::uint64_t entry);

  // Shared with the sets made from this one by `difference`, whose members
  // are views of the same bytes.
  mutable std::shared_ptr<NameArena> arena_;
  // Ascending up to sortedCount_, in insertion order after it.
  mutable std::vector<std::string_view> members_;
  mutable std::size_t sortedCount_ = 0;
  // Open-addressing index: each used slot holds the high half of the name's
  // hash and the member's position plus one. Sorting moves members, so it
  // drops the index and the next insertion rebuilds it.
  mutable std::vector<std::uint64_t> slots_;
  mutable bool indexed_ = true;
};

NameSet difference(const NameSet& a, const NameSet& b);

}  // namespace sorvadel
