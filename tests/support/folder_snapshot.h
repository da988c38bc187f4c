#pragma once

#include <map>
#include <string>

namespace sorvadel::testing {

// Every entry of a folder, by name, with what it holds.
using Files = std::map<std::string, std::string>;

// Every entry of the folder, those of its subfolders as "sub/name" (the
// subfolder itself as "sub/", holding ""), with what it holds: a file's
// bytes, a link's text after "-> ".
Files snapshot(const std::string& folder, const std::string& prefix = "");

}  // namespace sorvadel::testing
