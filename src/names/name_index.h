#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sorvadel {

// Finds a set's members by the hashes of their folded names. Open
// addressing over groups of twelve slots that fill one cache line each: a
// slot holds a one-byte tag of its member's hash, and the member's number,
// so that a probe looks at another member only when the tags agree. Kept at
// most three quarters full. Members are never removed.
class NameIndex {
 public:
  static constexpr std::uint32_t kNotFound = 0xFFFFFFFF;
  // More groups than the key can tell apart are never made.
  static constexpr std::size_t kMostMembers = (std::size_t{1} << 24) * 9;

  // The part of a name's hash that the index uses, and that a set keeps for
  // each member so that the index can be built again without the names.
  static std::uint32_t keyOf(std::uint64_t hash);

  // How many members it takes before it must be made larger.
  std::size_t capacity() const { return capacity_; }
  // Empties it, with room for at least `members` members. The old storage
  // is given back before the new is taken. Throws std::bad_alloc.
  void reset(std::size_t members);
  void release();

  void prefetch(std::uint32_t key) const { __builtin_prefetch(&groups_[groupOf(key)]); }
  // The first member whose tag matches the key's, or kNotFound: what a
  // lookup will most likely compare with, worth fetching ahead.
  std::uint32_t firstCandidate(std::uint32_t key) const;
  // The first member in the key's probe for which same(member) holds, or
  // kNotFound.
  template <typename Same>
  std::uint32_t find(std::uint32_t key, Same&& same) const {
    const std::uint8_t tag = tagOf(key);
    for (std::size_t group = groupOf(key);; group = (group + 1) & mask_) {
      const Group& slots = groups_[group];
      for (std::size_t i = 0; i < kSlots; ++i) {
        if (slots.tags[i] == 0) return kNotFound;
        if (slots.tags[i] == tag && same(slots.members[i])) return slots.members[i];
      }
    }
  }
  // Adds a member; there must be room.
  void add(std::uint32_t key, std::uint32_t member);

 private:
  static constexpr std::size_t kSlots = 12;
  struct Group {
    std::uint8_t tags[kSlots];  // 0 in a free slot; slots fill from the first
    std::uint8_t unused[4];
    std::uint32_t members[kSlots];
  };
  static_assert(sizeof(Group) == 64);

  static std::uint8_t tagOf(std::uint32_t key) { return static_cast<std::uint8_t>(key >> 24); }
  std::size_t groupOf(std::uint32_t key) const { return key & mask_; }

  std::unique_ptr<unsigned char[]> storage_;
  Group* groups_ = nullptr;
  std::size_t mask_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace sorvadel
