#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "names/chunked_vector.h"
#include "names/name_arena.h"
#include "names/name_index.h"
#include "names/name_less.h"
#include "names/name_sort.h"

namespace sorvadel {

// An ordered set of room names under NameLess that never holds two
// equivalent names; the spelling inserted first is the one kept.
//
// Membership is found by hashing the folded name, so an insertion or a
// lookup takes constant time on average; the members are put in NameLess
// order only when asked to (putInOrder), and iterated only once they are
// in it. Nothing it
// holds is ever in two places at once while it grows: members and their
// hashes grow in chunks, and the index is built anew from the hashes once
// the old one is gone. Any operation that needs memory throws
// std::bad_alloc when it cannot get it; the set is then unchanged or holds
// the name, never half of it. The one exception is the ordering of the
// first iteration after insertions, which gives up the unordered members'
// storage as it goes, to keep them out of its peak memory: after it throws,
// the set may only be destroyed. So may a set moved from. The index is a
// cache of what the members are, built again by a lookup that finds it
// dropped; nothing else changes in a const call.
class NameSet {
 public:
  // The members in order, each as a view of its stored bytes.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    explicit const_iterator(const StoredName* at) : at_(at) {}
    std::string_view operator*() const { return nameOf(*at_); }
    std::string_view operator[](difference_type n) const { return nameOf(at_[n]); }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
    friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.at_ <=> b.at_; }

   private:
    const StoredName* at_ = nullptr;
  };

  NameSet();
  // An empty set that knows the members of `excluded` from the start, held
  // back: no members until inserted, but found by the same lookup that
  // inserts, so that withoutExcluded() need look up nothing. `excluded`
  // must not change while the set lives.
  static NameSet excluding(const NameSet& excluded);
  NameSet(NameSet&&) noexcept = default;
  NameSet& operator=(NameSet&&) noexcept = default;
  NameSet(const NameSet&) = delete;
  NameSet& operator=(const NameSet&) = delete;

  // Adds a copy of `name` unless an equivalent name is present. Returns
  // whether it was added. Invalidates iterators.
  bool insert(std::string_view name);

  // Past this many, room is not made up front: a count foreseen from a
  // file's size may be far more than its names, and the set grows from
  // here as they come.
  static constexpr std::size_t kMostReserved = 3 << 19;

  // Makes room in the index for `members` members at once, no more than
  // kMostReserved, so that it is not rebuilt again and again as they come.
  // Throws std::bad_alloc, with the members kept.
  void reserve(std::size_t members);
  // The same, for `more` members beyond the entries it has now, the names
  // it holds back included.
  void reserveMore(std::size_t more) {
    reserve(entries() + std::min(more, NameIndex::kMostMembers));
  }

  // Whether an equivalent of `name` is a member.
  bool contains(std::string_view name) const;

  std::size_t size() const { return entries() - held_ + heldInserted_; }

  // Inserts the names in order, calling afterEach(size()) after each one,
  // exactly as one insert after another would. It is faster: it fetches the
  // memory that a group of names will need all at once, rather than waiting
  // on each fetch in turn.
  template <typename AfterEach>
  void insertEach(std::span<const std::string_view> names, AfterEach&& afterEach) {
    insertGroups<false>(names, nullptr, afterEach);
  }
  // The same, for names whose hashes (hashName) are known: hashes[i] is
  // that of names[i].
  template <typename AfterEach>
  void insertEachHashed(std::span<const std::string_view> names, const std::uint64_t* hashes,
                        AfterEach&& afterEach) {
    insertGroups<true>(names, hashes, afterEach);
  }

  // Which of `parts` partitions a name of hash `hash` (hashName) belongs
  // to, from bits of the hash that the index does not use, so that each
  // partition's own index spreads its names as widely as one set would.
  static std::size_t partitionOf(std::uint64_t hash, std::size_t parts) {
    return static_cast<std::size_t>((hash >> 24 & 0xFFFFFFFF) * parts >> 32);
  }
  // The set shared out among `parts` sets by partitionOf, each with an
  // arena of its own, so that each can be filled on a thread of its own;
  // only a set of names held back and no member yet, as excluding() makes
  // one (std::logic_error otherwise). Uses the set up.
  std::vector<NameSet> partitioned(std::size_t parts) &&;
  // One set of the sets of a partitioned() set, which it uses up, with
  // their members and the names they still hold back. Each part must be the
  // only owner of its arena (std::logic_error otherwise). Throws
  // std::bad_alloc, as insertion would, where they hold more entries than
  // one set may.
  static NameSet joined(std::vector<NameSet>&& parts);

  // Puts the members in ascending NameLess order, telling `pieces`, where
  // given, of each in turn: piece by piece as the sort places them, where it
  // has to sort them all, else all at once.
  void putInOrder(SortedPieces* pieces = nullptr);
  // Whether the members are in that order: none inserted since putInOrder,
  // and none held back.
  bool isInOrder() const { return fresh_.empty(); }
  // The members in that order, each in its stored spelling; only once
  // isInOrder() (std::logic_error otherwise).
  const_iterator begin() const;
  const_iterator end() const;

  // The members of a set made by excluding(excluded), which it uses up,
  // less the names of `excluded`: the set minus `excluded`, for which
  // nothing need be looked up, since the insertions found them. Only before
  // the set is put in order (std::logic_error otherwise).
  NameSet withoutExcluded() &&;

  // Every member of `a` with no equivalent in `b`, in `a`'s spelling. Each
  // member of `a` is looked up in `b` by its hash; neither is sorted.
  friend NameSet difference(const NameSet& a, const NameSet& b);
  // The same, made of `a` itself, which it uses up: the members kept take
  // the places of those before them, so no memory is taken for them anew.
  friend NameSet difference(NameSet&& a, const NameSet& b);

 private:
  explicit NameSet(std::shared_ptr<NameArena> arena);

  static constexpr std::size_t kGroupSize = 16;

  // Members and held-back names alike: what the index lists.
  std::size_t entries() const { return sorted_.size() + fresh_.size(); }
  bool isHeldBack(std::uint32_t number) const { return number < held_ && !inserted_[number]; }
  // Keeps, in order, the fresh entries whose position `keep` accepts.
  template <typename Keep>
  void keepFresh(Keep&& keep);
  // Forgets which entries are held back, and the index numbered with them.
  void forgetHeldBack();
  // Leaves out the held-back names never inserted, as any other set.
  void dropHeldBack();
  const StoredName* memberEntry(std::uint32_t number) const {
    return number < sorted_.size() ? &sorted_[number] : &fresh_[number - sorted_.size()];
  }
  StoredName member(std::uint32_t number) const { return *memberEntry(number); }
  // Adds an entry with its key, both or neither. Throws std::bad_alloc.
  void appendFresh(StoredName stored, std::uint32_t key);
  // `candidate` is a member that may be the name's equivalent, or
  // NameIndex::kNotFound: when it is, the index need not be searched.
  bool insertHashed(std::string_view name, std::uint64_t hash,
                    std::uint32_t candidate = NameIndex::kNotFound);
  // insertEach, with the names' hashes given in `known` or worked out a
  // group at a time.
  template <bool kKnown, typename AfterEach>
  void insertGroups(std::span<const std::string_view> names, const std::uint64_t* known,
                    AfterEach& afterEach) {
    std::uint64_t hashes[kGroupSize];
    std::uint32_t candidates[kGroupSize];
    for (std::size_t first = 0; first < names.size(); first += kGroupSize) {
      const auto group = names.subspan(first, std::min(kGroupSize, names.size() - first));
      prepareGroup<kKnown>(group, known + (kKnown ? first : 0), hashes, candidates);
      for (std::size_t i = 0; i < group.size(); ++i) {
        insertHashed(group[i], hashes[i], candidates[i]);
        afterEach(size());
      }
    }
  }
  // Sets the names' hashes, from `known` or worked out, and starts fetching
  // what their insertion will read: of each, the first member whose tag
  // matches its key, its candidate.
  template <bool kKnown>
  void prepareGroup(std::span<const std::string_view> names, const std::uint64_t* known,
                    std::uint64_t* hashes, std::uint32_t* candidates);
  void makeRoomForOneMore();
  void rebuildIndex(std::size_t members) const;
  // Builds the index again if sorting dropped it.
  void ensureIndexed() const;
  // Whether a member is equivalent to `name`, whose key is `key`.
  bool contains(std::uint32_t key, StoredName name) const;
  // The key of each member in turn, with its entry, to `visit(key, entry)`.
  template <typename Visit>
  void forEachKeyed(Visit&& visit) const;

  // Shared with the sets made from this one by `difference`, whose members
  // are the same stored names.
  std::shared_ptr<NameArena> arena_;
  // The members in order, then those inserted since, in insertion order,
  // with their index keys; a member's number is its position in the two.
  StoredNames sorted_;
  ChunkedVector<StoredName> fresh_;
  ChunkedVector<std::uint32_t> freshKeys_;
  // Sorting renumbers the members, so it drops the index, and the next
  // insertion builds it again.
  mutable NameIndex index_;
  mutable bool indexed_ = true;
  // The first held_ entries of fresh_ are the names of the set excluded,
  // found in its arena, each a member once inserted_ says so.
  std::size_t held_ = 0;
  std::size_t heldInserted_ = 0;
  std::vector<bool> inserted_;
  std::shared_ptr<NameArena> heldArena_;
};

NameSet difference(const NameSet& a, const NameSet& b);
NameSet difference(NameSet&& a, const NameSet& b);

}  // namespace sorvadel
