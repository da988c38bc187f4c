#include "names/name_set.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "names/name_sort.h"

namespace sorvadel {
namespace {

constexpr std::uint64_t kPositionMask = 0xFFFFFFFFULL;
constexpr std::size_t kMaxMembers = kPositionMask - 1;
constexpr std::size_t kFirstSlotCount = 16;

// A slot keeps the high half of its name's hash, which also chooses the
// slot, so that the index grows without hashing any name again.
std::uint64_t hashTag(std::uint64_t hash) {
  return hash & ~kPositionMask;
}

std::size_t homeSlot(std::uint64_t hash, std::size_t mask) {
  return static_cast<std::size_t>(hash >> 32) & mask;
}

}  // namespace

NameSet::NameSet() : arena_(std::make_shared<NameArena>()) {}

NameSet::NameSet(std::shared_ptr<NameArena> arena) : arena_(std::move(arena)) {}

bool NameSet::insert(std::string_view name) {
  return insertHashed(name, hashName(name));
}

void NameSet::makeRoomForOneMore() {
  // Keep the index at most half full so that probe runs stay short.
  if (!indexed_ || (members_.size() + 1) * 2 > slots_.size()) {
    if (members_.size() >= kMaxMembers) throw std::bad_alloc();
    const std::size_t slotCount =
        std::max(kFirstSlotCount, std::bit_ceil((members_.size() + 1) * 2));
    if (indexed_) {
      growIndex(slotCount);
    } else {
      rebuildIndex(slotCount);
    }
  }
}

void NameSet::prepareGroup(std::span<const std::string_view> names, std::uint64_t* hashes) {
  makeRoomForOneMore();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < names.size(); ++i) {
    hashes[i] = hashName(names[i]);
    __builtin_prefetch(&slots_[homeSlot(hashes[i], mask)]);
  }
  // The first member each name's probe meets is the one it is most likely
  // compared with; fetch where it is kept, then its bytes.
  std::size_t candidates[kGroupSize];
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::uint64_t entry = slots_[homeSlot(hashes[i], mask)];
    candidates[i] = hashTag(entry) == hashTag(hashes[i]) ? (entry & kPositionMask) : 0;
    if (candidates[i]) __builtin_prefetch(&members_[candidates[i] - 1]);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (candidates[i]) __builtin_prefetch(members_[candidates[i] - 1].data());
  }
}

bool NameSet::insertHashed(std::string_view name, std::uint64_t hash) {
  makeRoomForOneMore();
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = homeSlot(hash, mask);
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::uint64_t entry = slots_[slot];
    if (hashTag(entry) == hashTag(hash) &&
        equivalentNames(members_[(entry & kPositionMask) - 1], name)) {
      return false;
    }
  }
  members_.push_back(arena_->store(name));
  slots_[slot] = hashTag(hash) | members_.size();
  return true;
}

void NameSet::growIndex(std::size_t slotCount) {
  std::vector<std::uint64_t> slots(slotCount, 0);
  slots_.swap(slots);
  for (const std::uint64_t entry : slots) {
    if (entry != 0) placeInIndex(entry);
  }
}

void NameSet::rebuildIndex(std::size_t slotCount) {
  std::vector<std::uint64_t> slots(slotCount, 0);
  slots_.swap(slots);
  for (std::size_t i = 0; i < members_.size(); ++i) {
    placeInIndex(hashTag(hashName(members_[i])) | (i + 1));
  }
  indexed_ = true;
}

void NameSet::placeInIndex(std::uint64_t entry) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = homeSlot(entry, mask);
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = entry;
}

void NameSet::sortMembers() const {
  if (sortedCount_ == members_.size()) return;
  // The index is of no use to sorted members; letting it go first keeps it
  // out of the sort's peak memory.
  std::vector<std::uint64_t>().swap(slots_);
  indexed_ = false;
  sortNames(std::span(members_).subspan(sortedCount_));
  const auto sortedEnd = members_.begin() + static_cast<std::ptrdiff_t>(sortedCount_);
  std::inplace_merge(members_.begin(), sortedEnd, members_.end(), NameLess());
  sortedCount_ = members_.size();
}

NameSet::const_iterator NameSet::begin() const {
  sortMembers();
  return members_.begin();
}

NameSet::const_iterator NameSet::end() const {
  sortMembers();
  return members_.end();
}

NameSet difference(const NameSet& a, const NameSet& b) {
  // Sorted before the result shares `a`'s names, which may then still move.
  a.sortMembers();
  b.sortMembers();
  NameSet result(a.arena_);
  result.members_.reserve(a.size());
  auto ia = a.begin();
  auto ib = b.begin();
  // The names lie where they were first stored, in no order: fetch those a
  // few steps ahead so that the walk does not wait on each in turn.
  constexpr std::ptrdiff_t kAhead = 16;
  while (ia != a.end() && ib != b.end()) {
    if (a.end() - ia > kAhead) __builtin_prefetch(ia[kAhead].data());
    if (b.end() - ib > kAhead) __builtin_prefetch(ib[kAhead].data());
    const int order = compareNames(*ia, *ib);
    if (order < 0) {
      result.members_.push_back(*ia++);
    } else if (order > 0) {
      ++ib;
    } else {
      ++ia;
      ++ib;
    }
  }
  result.members_.insert(result.members_.end(), ia, a.end());
  result.sortedCount_ = result.members_.size();
  result.indexed_ = false;
  return result;
}

}  // namespace sorvadel
