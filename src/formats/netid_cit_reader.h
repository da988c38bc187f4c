#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "io/disk/file_system.h"
#include "names/name_set.h"
#include "report/reporter.h"

namespace sorvadel {

// The network ID that a line of the network ID file lists: on a line that
// begins with '#', the text between the first double quote after the '#'
// and the next one. A line that does not begin with '#', or lacks either
// quote, lists none: a damaged line must never mark a room as deleted.
std::optional<std::string_view> listedNetworkId(std::string_view line);

// Fills the empty `vNetidCit` with the names the network ID file lists,
// telling `report` its progress and size, or that the file cannot be opened
// or read.
void readNetidCit(const std::string& path, NameSet& vNetidCit, FileSystem& fileSystem,
                  Reporter& report);

}  // namespace sorvadel
