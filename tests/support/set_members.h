#pragma once

#include <string>
#include <vector>

#include "names/name_set.h"

namespace sorvadel::testing {

// The set's names, put in its order.
std::vector<std::string> members(NameSet& set);
std::vector<std::string> members(NameSet&& set);

}  // namespace sorvadel::testing
