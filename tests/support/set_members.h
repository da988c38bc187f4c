#pragma once

#include <string>
#include <vector>

#include "names/name_set.h"

namespace sorvadel::testing {

// The set's names, in its order.
std::vector<std::string> members(const NameSet& set);

}  // namespace sorvadel::testing
