#pragma once

#include <span>
#include <string_view>

namespace sorvadel {

// Sorts names ascending by NameLess. Rather than comparing whole names, it
// sorts small keys (eight folded bytes at a time) held side by side, a byte
// per radix pass, skips the bytes that all names of a range share, and looks
// further into a name only among those that tie, so that each name's bytes
// are fetched once per eight of them instead of once per comparison.
// Equivalent names end up next to each other, in no particular order. Takes
// fewer than 2^32 - 1 names.
void sortNames(std::span<std::string_view> names);

}  // namespace sorvadel
