#pragma once

#include <vector>

#include "names/chunked_vector.h"
#include "names/name_arena.h"

namespace sorvadel {

// The names, ascending by NameLess; `names` is emptied and its memory given
// back first, so that the two never both hold every name. Rather than
// comparing whole names, it sorts small keys held side by side (a name's
// next folded bytes and how it goes on, in one number: sort_key.h), a byte
// per radix pass, skips the bytes that all names of a range share, and
// looks further into a name only among those that tie, so that each name's
// bytes are fetched once per key instead of once per comparison. A key
// holds seven bytes, or more where the names of a range differ in few bits
// of each. Equivalent names end up next to each other, in no particular
// order.
StoredNames sortedNames(ChunkedVector<StoredName>& names);

}  // namespace sorvadel
