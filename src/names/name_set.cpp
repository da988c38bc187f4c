#include "names/name_set.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

namespace sorvadel {
namespace {

constexpr std::uint64_t kPositionMask = 0xFFFFFFFFULL;
constexpr std::size_t kMaxMembers = kPositionMask - 1;
constexpr std::size_t kFirstSlotCount = 16;

std::uint64_t hashTag(std::uint64_t hash) {
  return hash & ~kPositionMask;
}

}  // namespace

NameSet::NameSet() : arena_(std::make_shared<NameArena>()) {}

NameSet::NameSet(std::shared_ptr<NameArena> arena) : arena_(std::move(arena)) {}

bool NameSet::insert(std::string_view name) {
  // Keep the index at most half full so that probe runs stay short.
  if (!indexed_ || (members_.size() + 1) * 2 > slots_.size()) {
    if (members_.size() >= kMaxMembers) throw std::bad_alloc();
    rebuildIndex(std::max(kFirstSlotCount, std::bit_ceil((members_.size() + 1) * 4)));
  }
  const std::uint64_t hash = hashName(name);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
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

void NameSet::rebuildIndex(std::size_t slotCount) {
  std::vector<std::uint64_t> slots(slotCount, 0);
  slots_.swap(slots);
  for (std::size_t i = 0; i < members_.size(); ++i) placeInIndex(hashName(members_[i]), i + 1);
  indexed_ = true;
}

void NameSet::placeInIndex(std::uint64_t hash, std::size_t memberNumber) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = hashTag(hash) | memberNumber;
}

void NameSet::sortMembers() const {
  if (sortedCount_ == members_.size()) return;
  const auto sortedEnd = members_.begin() + static_cast<std::ptrdiff_t>(sortedCount_);
  std::sort(sortedEnd, members_.end(), NameLess());
  std::inplace_merge(members_.begin(), sortedEnd, members_.end(), NameLess());
  sortedCount_ = members_.size();
  std::vector<std::uint64_t>().swap(slots_);
  indexed_ = false;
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
  NameSet result(a.arena_);
  result.members_.reserve(a.size());
  auto ia = a.begin();
  auto ib = b.begin();
  while (ia != a.end() && ib != b.end()) {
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
