/*
 * Copies the names into a vector that no longer depends on the set.
 */
#include "support/set_members.h"

namespace sorvadel::testing {

std::vector<std::string> members(const NameSet& set) {
  return std::vector<std::string>(set.begin(), set.end());
}

}  // namespace sorvadel::testing
