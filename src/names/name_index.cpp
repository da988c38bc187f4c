#include "names/name_index.h"

#include <bit>
#include <cstring>
#include <new>

namespace sorvadel {
namespace {

constexpr std::size_t kCacheLine = 64;
// Three quarters of a group's twelve slots.
constexpr std::size_t kMembersPerGroup = 9;

}  // namespace

std::uint32_t NameIndex::keyOf(std::uint64_t hash) {
  const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 56);
  return (tag == 0 ? 1u : tag) << 24 | static_cast<std::uint32_t>(hash & 0x00FFFFFF);
}

void NameIndex::reset(std::size_t members) {
  if (members > kMostMembers) throw std::bad_alloc();
  release();
  const std::size_t groups =
      std::bit_ceil(std::max<std::size_t>(1, (members + kMembersPerGroup - 1) / kMembersPerGroup));
  storage_.reset(new unsigned char[groups * sizeof(Group) + kCacheLine]);
  void* aligned = storage_.get();
  std::size_t space = groups * sizeof(Group) + kCacheLine;
  groups_ = static_cast<Group*>(std::align(kCacheLine, groups * sizeof(Group), aligned, space));
  std::memset(static_cast<void*>(groups_), 0, groups * sizeof(Group));
  mask_ = groups - 1;
  capacity_ = groups * kMembersPerGroup;
}

void NameIndex::release() {
  storage_.reset();
  groups_ = nullptr;
  mask_ = 0;
  capacity_ = 0;
}

std::uint32_t NameIndex::firstCandidate(std::uint32_t key) const {
  const Group& slots = groups_[groupOf(key)];
  for (std::size_t i = 0; i < kSlots && slots.tags[i] != 0; ++i) {
    if (slots.tags[i] == tagOf(key)) return slots.members[i];
  }
  return kNotFound;
}

void NameIndex::add(std::uint32_t key, std::uint32_t member) {
  for (std::size_t group = groupOf(key);; group = (group + 1) & mask_) {
    Group& slots = groups_[group];
    for (std::size_t i = 0; i < kSlots; ++i) {
      if (slots.tags[i] == 0) {
        slots.tags[i] = tagOf(key);
        slots.members[i] = member;
        return;
      }
    }
  }
}

}  // namespace sorvadel
