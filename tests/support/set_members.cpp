/*
 * Copies a name set's names out, ordering the set itself first.
 */
#include "support/set_members.h"

namespace sorvadel::testing {

std::vector<std::string> members(NameSet& set) {
  set.putInOrder();
  return std::vector<std::string>(set.begin(), set.end());
}

std::vector<std::string> members(NameSet&& set) {
  // Inside here `set` is an lvalue, so this calls the first form.
  return members(set);
}

}  // namespace sorvadel::testing
