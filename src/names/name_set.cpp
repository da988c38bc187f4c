#include "names/name_set.h"

#include <new>
#include <stdexcept>

#include "base/prefetch.h"
#include "names/name_sort.h"

namespace sorvadel {
namespace {

// Room for this many members before the index first grows.
constexpr std::size_t kFirstCapacity = 64;

}  // namespace

NameSet::NameSet() : arena_(std::make_shared<NameArena>()) {}

NameSet::NameSet(std::shared_ptr<NameArena> arena) : arena_(std::move(arena)) {}

NameSet NameSet::excluding(const NameSet& excluded) {
  NameSet set;
  excluded.forEachKeyed(
      [&](std::uint32_t key, StoredName stored) { set.appendFresh(stored, key); });
  set.held_ = set.fresh_.size();
  set.inserted_.assign(set.held_, false);
  set.heldArena_ = excluded.arena_;
  set.indexed_ = false;
  return set;
}

std::vector<NameSet> NameSet::partitioned(std::size_t parts) && {
  if (!sorted_.empty() || held_ != fresh_.size() || heldInserted_ != 0) {
    throw std::logic_error("a set partitioned after names were inserted");
  }
  std::vector<NameSet> sets(parts);
  for (NameSet& set : sets) set.heldArena_ = heldArena_;
  for (std::size_t i = 0; i < fresh_.size(); ++i) {
    NameSet& set = sets[partitionOf(hashName(nameOf(fresh_[i])), parts)];
    set.appendFresh(fresh_[i], freshKeys_[i]);
  }
  for (NameSet& set : sets) {
    set.held_ = set.fresh_.size();
    set.inserted_.assign(set.held_, false);
    set.indexed_ = false;
  }
  *this = NameSet();
  return sets;
}

NameSet NameSet::joined(std::vector<NameSet>&& parts) {
  NameSet set;
  for (NameSet& part : parts) {
    if (!part.sorted_.empty()) throw std::logic_error("a set joined after it was put in order");
    if (part.arena_.use_count() != 1) throw std::logic_error("a set joined with a shared arena");
  }
  // No more than one set may hold, as if the names had gone into one.
  std::size_t entries = 0;
  for (const NameSet& part : parts) entries += part.entries();
  if (entries > NameIndex::kMostMembers) throw std::bad_alloc();
  // The names held back come first, as they do in any set.
  for (const NameSet& part : parts) {
    for (std::size_t i = 0; i < part.held_; ++i) {
      set.appendFresh(part.fresh_[i], part.freshKeys_[i]);
      set.inserted_.push_back(part.inserted_[i]);
    }
    set.held_ += part.held_;
    set.heldInserted_ += part.heldInserted_;
    if (part.heldArena_) set.heldArena_ = part.heldArena_;
  }
  // Each part is given back once its members are copied, so that no more
  // than one is ever in two places.
  for (NameSet& part : parts) {
    set.fresh_.append(part.fresh_, part.held_);
    set.freshKeys_.append(part.freshKeys_, part.held_);
    set.arena_->adopt(std::move(*part.arena_));
    part = NameSet();
  }
  set.indexed_ = false;
  return set;
}

template <typename Keep>
void NameSet::keepFresh(Keep&& keep) {
  const std::size_t count = fresh_.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!keep(i)) continue;
    fresh_[kept] = fresh_[i];
    freshKeys_[kept] = freshKeys_[i];
    ++kept;
  }
  fresh_.truncate(kept);
  freshKeys_.truncate(kept);
}

void NameSet::forgetHeldBack() {
  index_.release();
  indexed_ = false;
  held_ = heldInserted_ = 0;
  std::vector<bool>().swap(inserted_);
  heldArena_.reset();
}

void NameSet::dropHeldBack() {
  if (held_ == 0) return;
  keepFresh([this](std::size_t i) { return !isHeldBack(static_cast<std::uint32_t>(i)); });
  forgetHeldBack();
}

void NameSet::appendFresh(StoredName stored, std::uint32_t key) {
  fresh_.push_back(stored);
  try {
    freshKeys_.push_back(key);
  } catch (...) {
    fresh_.pop_back();
    throw;
  }
}

bool NameSet::insert(std::string_view name) {
  return insertHashed(name, hashName(name));
}

void NameSet::makeRoomForOneMore() {
  if (indexed_ && entries() < index_.capacity()) return;
  if (entries() >= NameIndex::kMostMembers) throw std::bad_alloc();
  // Half as large again: the index never holds much more room than it needs.
  rebuildIndex(
      std::min(std::max({entries() + 1, index_.capacity() + index_.capacity() / 2, kFirstCapacity}),
               NameIndex::kMostMembers));
}

void NameSet::reserve(std::size_t members) {
  members = std::min(members, kMostReserved);
  if (members <= entries()) return;
  if (members <= index_.capacity()) return;
  rebuildIndex(members);
}

void NameSet::rebuildIndex(std::size_t members) const {
  index_.reset(members);
  // Sorted members were renumbered, so their keys come from their names.
  for (std::size_t i = 0; i < sorted_.size(); ++i) {
    index_.add(NameIndex::keyOf(hashName(nameOf(sorted_[i]))), static_cast<std::uint32_t>(i));
  }
  // Each key lands in a group of its own, far from the last: prefetch those of
  // the keys a few steps ahead.
  for (std::size_t i = 0; i < fresh_.size(); ++i) {
    if (i + kPrefetchDistance < fresh_.size()) index_.prefetch(freshKeys_[i + kPrefetchDistance]);
    index_.add(freshKeys_[i], static_cast<std::uint32_t>(sorted_.size() + i));
  }
  indexed_ = true;
}

void NameSet::ensureIndexed() const {
  // A set that has never had a member has no index yet either.
  if (!indexed_ || index_.capacity() == 0)
    rebuildIndex(std::max({entries() + 1, index_.capacity(), kFirstCapacity}));
}

bool NameSet::contains(std::uint32_t key, StoredName name) const {
  // The name is read only when a member's tag matches its key.
  const auto same = [&](std::uint32_t number) {
    return equivalentNames(nameOf(member(number)), nameOf(name));
  };
  return index_.find(key, same).member != NameIndex::kNotFound;
}

bool NameSet::contains(std::string_view name) const {
  ensureIndexed();
  const auto same = [&](std::uint32_t number) {
    return equivalentNames(nameOf(member(number)), name);
  };
  const std::uint32_t found = index_.find(NameIndex::keyOf(hashName(name)), same).member;
  return found != NameIndex::kNotFound && !isHeldBack(found);
}

template <bool kKnown>
void NameSet::prepareGroup(std::span<const std::string_view> names, const std::uint64_t* known,
                           std::uint64_t* hashes, std::uint32_t* candidates) {
  makeRoomForOneMore();
  std::uint32_t keys[kGroupSize];
  for (std::size_t i = 0; i < names.size(); ++i) {
    hashes[i] = kKnown ? known[i] : hashName(names[i]);
    keys[i] = NameIndex::keyOf(hashes[i]);
    index_.prefetch(keys[i]);
  }
  // The first member each name's probe meets with its tag is the one it is
  // most likely compared with: fetch where it is listed, then its bytes.
  for (std::size_t i = 0; i < names.size(); ++i) {
    candidates[i] = index_.firstCandidate(keys[i]);
    if (candidates[i] != NameIndex::kNotFound) prefetch(memberEntry(candidates[i]));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (candidates[i] != NameIndex::kNotFound) prefetch(member(candidates[i]));
  }
}

template void NameSet::prepareGroup<false>(std::span<const std::string_view>, const std::uint64_t*,
                                           std::uint64_t*, std::uint32_t*);
template void NameSet::prepareGroup<true>(std::span<const std::string_view>, const std::uint64_t*,
                                          std::uint64_t*, std::uint32_t*);

bool NameSet::insertHashed(std::string_view name, std::uint64_t hash, std::uint32_t candidate) {
  makeRoomForOneMore();
  const std::uint32_t key = NameIndex::keyOf(hash);
  const auto same = [&](std::uint32_t number) {
    return equivalentNames(nameOf(member(number)), name);
  };
  // No two entries are equivalent, so an equivalent candidate is the one
  // the index would find.
  const NameIndex::Probe probe = candidate != NameIndex::kNotFound && same(candidate)
                                     ? NameIndex::Probe{candidate, 0, 0}
                                     : index_.find(key, same);
  if (probe.member != NameIndex::kNotFound) {
    if (!isHeldBack(probe.member)) return false;
    // Its first spelling as a member is this one.
    fresh_[probe.member] = arena_->store(name);
    inserted_[probe.member] = true;
    ++heldInserted_;
    return true;
  }
  appendFresh(arena_->store(name), key);
  index_.addAt(probe, key, static_cast<std::uint32_t>(entries() - 1));
  return true;
}

void NameSet::putInOrder(SortedPieces* pieces) {
  dropHeldBack();
  const auto tellAll = [&] {
    if (pieces != nullptr && !sorted_.empty())
      pieces->take(NameRun({sorted_.data(), sorted_.size()}));
  };
  if (fresh_.empty()) {
    tellAll();
    return;
  }
  // The index is of no use to sorted members, nor is the room held for
  // more of them; letting them go first keeps them out of the sort's peak
  // memory.
  index_.release();
  indexed_ = false;
  freshKeys_.release();
  if (sorted_.empty()) {
    sorted_ = sortedNames(fresh_, pieces);
    return;
  }
  StoredNames added = sortedNames(fresh_);
  StoredNames merged(sorted_.size() + added.size());
  std::merge(sorted_.begin(), sorted_.end(), added.begin(), added.end(), merged.begin(),
             [](StoredName a, StoredName b) { return compareNames(nameOf(a), nameOf(b)) < 0; });
  sorted_ = std::move(merged);
  tellAll();
}

NameSet::const_iterator NameSet::begin() const {
  if (!isInOrder()) throw std::logic_error("a set iterated before it is put in order");
  return const_iterator(sorted_.data());
}

NameSet::const_iterator NameSet::end() const {
  if (!isInOrder()) throw std::logic_error("a set iterated before it is put in order");
  return const_iterator(sorted_.data() + sorted_.size());
}

NameSet NameSet::withoutExcluded() && {
  // Put in order, it no longer knows which members were held back.
  if (!sorted_.empty()) throw std::logic_error("a set put in order before its exclusions went");
  // The names excluded are the held-back entries, inserted or not; the
  // rest is the result.
  fresh_.dropFront(held_);
  freshKeys_.dropFront(held_);
  forgetHeldBack();
  return std::move(*this);
}

template <typename Visit>
void NameSet::forEachKeyed(Visit&& visit) const {
  for (const StoredName& stored : sorted_)
    visit(NameIndex::keyOf(hashName(nameOf(stored))), stored);
  for (std::size_t i = 0; i < fresh_.size(); ++i) {
    if (!isHeldBack(static_cast<std::uint32_t>(i))) visit(freshKeys_[i], fresh_[i]);
  }
}

NameSet difference(const NameSet& a, const NameSet& b) {
  b.ensureIndexed();
  NameSet result(a.arena_);
  a.forEachKeyed([&](std::uint32_t key, StoredName stored) {
    if (b.contains(key, stored)) return;
    result.appendFresh(stored, key);
  });
  result.indexed_ = false;
  return result;
}

NameSet difference(NameSet&& a, const NameSet& b) {
  // Every member has its equivalent in itself.
  if (&a == &b) return NameSet(a.arena_);
  a.dropHeldBack();
  if (!a.sorted_.empty()) return difference(static_cast<const NameSet&>(a), b);
  b.ensureIndexed();
  a.index_.release();
  a.indexed_ = false;
  // The members' keys lie side by side: prefetch the groups of those a few
  // steps ahead, and, once a group is in, the name its lookup will most
  // likely compare with, so that the lookups do not wait on each in turn.
  // Entries past the one looked at are not yet moved, so they can be
  // fetched where they lie.
  const std::size_t count = a.fresh_.size();
  a.keepFresh([&](std::size_t i) {
    if (i + kPrefetchDistance < count) b.index_.prefetch(a.freshKeys_[i + kPrefetchDistance]);
    if (i + kPrefetchDistance / 2 < count) {
      const std::uint32_t candidate =
          b.index_.firstCandidate(a.freshKeys_[i + kPrefetchDistance / 2]);
      if (candidate != NameIndex::kNotFound) prefetch(b.member(candidate));
    }
    return !b.contains(a.freshKeys_[i], a.fresh_[i]);
  });
  return std::move(a);
}

}  // namespace sorvadel
