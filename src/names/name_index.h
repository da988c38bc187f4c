#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/byte_masks.h"
#include "base/byte_order.h"
#include "base/large_pages.h"
#include "base/prefetch.h"

namespace sorvadel {

// Finds a set's members by the hashes of their folded names. Open
// addressing over groups of kSlots slots that fill one cache line each: a
// slot holds a one-byte tag of its member's hash, and the member's number,
// so that a probe looks at another member only when the tags agree, and
// looks at the tags eight at a time. Kept at most three quarters full.
// Members are never removed.
class NameIndex {
 public:
  static constexpr std::uint32_t kNotFound = 0xFFFFFFFF;
  // The slots of a group, of which at most three quarters are filled.
  static constexpr std::size_t kSlots = 12;
  static constexpr std::size_t kMembersPerGroup = kSlots * 3 / 4;
  // More groups than the key can tell apart are never made.
  // A key is a tag in its top byte over this many bits that choose its
  // group.
  static constexpr int kGroupBits = 24;
  static constexpr std::uint32_t kGroupMask = (std::uint32_t{1} << kGroupBits) - 1;
  static constexpr std::size_t kMostMembers = (std::size_t{1} << kGroupBits) * kMembersPerGroup;

  // The part of a name's hash that the index uses, and that a set keeps for
  // each member so that the index can be built again without the names.
  static std::uint32_t keyOf(std::uint64_t hash) {
    // A tag is never 0, which marks a free slot.
    const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 56) % 0xFF + 1;
    return tag << kGroupBits | (static_cast<std::uint32_t>(hash) & kGroupMask);
  }

  // How many members it takes before it must be made larger.
  std::size_t capacity() const { return capacity_; }
  // Empties it, with room for at least `members` members and little more.
  // The old storage is given back before the new is taken. Throws
  // std::bad_alloc.
  void reset(std::size_t members);
  void release();

  void prefetch(std::uint32_t key) const { sorvadel::prefetch(&groups_[groupOf(key)]); }
  // The first member whose tag matches the key's, or kNotFound: what a
  // lookup will most likely compare with, worth fetching ahead.
  std::uint32_t firstCandidate(std::uint32_t key) const {
    return find(key, [](std::uint32_t) { return true; }).member;
  }

  // Where a lookup ended: the member found, or kNotFound and the free slot
  // where the key belongs.
  struct Probe {
    std::uint32_t member;
    std::size_t group;
    std::size_t slot;
  };
  // Looks through the key's probe for a member for which same(member) holds.
  template <typename Same>
  Probe find(std::uint32_t key, Same&& same) const {
    const std::uint64_t pattern = kEveryByte * tagOf(key);
    for (std::size_t group = groupOf(key);; group = next(group)) {
      const Group& slots = groups_[group];
      for (std::size_t half = 0; half < kSlotsLooked; half += 8) {
        const std::uint64_t tags = tagWord(slots, half);
        // The four tag bytes past the twelfth slot are never used: a hit
        // there would read past the members, and they are always zero.
        const std::uint64_t slotsHere =
            half == 0 ? kHighBits : kHighBits >> (kSlotsLooked - kSlots) * 8;
        for (std::uint64_t hits = zeroBytes(tags ^ pattern) & slotsHere; hits != 0;
             hits &= hits - 1) {
          const std::size_t slot = half + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
          if (same(slots.members[slot])) return {slots.members[slot], group, slot};
        }
        if (const std::uint64_t free = zeroBytes(tags) & slotsHere; free != 0) {
          return {kNotFound, group, half + static_cast<std::size_t>(std::countr_zero(free)) / 8};
        }
      }
    }
  }
  // Adds a member where a lookup for its key ended without one.
  void addAt(const Probe& probe, std::uint32_t key, std::uint32_t member) {
    groups_[probe.group].tags[probe.slot] = tagOf(key);
    groups_[probe.group].members[probe.slot] = member;
  }
  // Adds a member; there must be room.
  void add(std::uint32_t key, std::uint32_t member) {
    addAt(find(key, [](std::uint32_t) { return false; }), key, member);
  }

 private:
  static constexpr std::size_t kSlotsLooked = 16;

  struct Group {
    std::uint8_t tags[kSlotsLooked];  // 0 in a free slot; slots fill from the first
    std::uint32_t members[kSlots];
  };
  static_assert(sizeof(Group) == 64);

  // Eight tags from `first` on, the first in the lowest byte.
  static std::uint64_t tagWord(const Group& group, std::size_t first) {
    std::uint64_t word;
    std::memcpy(&word, group.tags + first, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = reverseBytes(word);
    return word;
  }
  // The top bit of each zero byte. A byte just above a zero one may be
  // flagged too, which costs at worst a comparison that fails, and never
  // hides the first zero byte.
  static std::uint64_t zeroBytes(std::uint64_t word) {
    return (word - kEveryByte) & ~word & kHighBits;
  }
  static std::uint8_t tagOf(std::uint32_t key) {
    return static_cast<std::uint8_t>(key >> kGroupBits);
  }
  // The key's group bits, spread over any number of groups, so that the
  // index can grow by less than a doubling.
  std::size_t groupOf(std::uint32_t key) const {
    return static_cast<std::size_t>((std::uint64_t{key & kGroupMask} * groupCount_) >> kGroupBits);
  }
  std::size_t next(std::size_t group) const { return group + 1 == groupCount_ ? 0 : group + 1; }

  PageBlock storage_;
  Group* groups_ = nullptr;
  std::size_t groupCount_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace sorvadel
