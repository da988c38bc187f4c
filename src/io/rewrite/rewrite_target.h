#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvadel {

// The name of the temporary file that stands beside `name` while it is
// rewritten, "." + name + ".sorvadel-" + `suffix`, with the part taken from
// `name` cut short (never inside a UTF-8 character) so that the whole fits
// in `limit` bytes.
std::string temporaryNameFor(std::string_view name, std::string_view suffix, std::size_t limit);

}  // namespace sorvadel
