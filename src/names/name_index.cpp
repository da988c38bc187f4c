/*
 * Sizes and frees the table of groups; if its allocation fails, the index is left empty with
 * capacity 0.
 */
#include "names/name_index.h"

#include <cstring>
#include <new>

namespace sorvadel {
void NameIndex::reset(std::size_t members) {
  if (members > kMostMembers) throw std::bad_alloc();
  release();
  // Rounded up: 40 members take 5 groups, with capacity 45. Even none get a group, where lookups
  // can end.
  const std::size_t groups =
      std::max<std::size_t>(1, (members + kMembersPerGroup - 1) / kMembersPerGroup);
  storage_ = PageBlock(groups * sizeof(Group));
  groups_ = storage_.as<Group>();
  if (!storage_.startsZeroed()) std::memset(static_cast<void*>(groups_), 0, groups * sizeof(Group));
  groupCount_ = groups;
  capacity_ = groups * kMembersPerGroup;
}

void NameIndex::release() {
  storage_ = PageBlock();
  groups_ = nullptr;
  groupCount_ = 0;
  capacity_ = 0;
}

}  // namespace sorvadel
