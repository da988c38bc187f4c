#pragma once

#include <vector>

#include "names/chunked_vector.h"
#include "names/name_arena.h"

namespace sorvadel {

// The names, ascending by NameLess; `names` is emptied and its memory given
// back first, so that the two never both hold every name. Rather than
// comparing whole names, it sorts small keys held side by side (seven folded
// bytes and how the name goes on, in one number), a byte per radix pass,
// skips the bytes that all names of a range share, and looks further into a
// name only among those that tie, so that each name's bytes are fetched once
// per seven of them instead of once per comparison. Equivalent names end up
// next to each other, in no particular order.
StoredNames sortedNames(ChunkedVector<StoredName>& names);

}  // namespace sorvadel
