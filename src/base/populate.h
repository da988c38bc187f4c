#pragma once

#include <cstddef>

namespace sorvadel {

// Brings the pages of the `bytes` bytes of storage at `storage`, which is
// mapped on its own from a page's start, into memory soon, on a thread of
// its own, as a first write to each would: an array that fills them later
// then seldom waits on the system to find it a page, which on a virtual
// machine may cost far more than the writing. The contents are left as they
// are. Only a hint: where the system has no way to do it, or no thread can
// be had, nothing happens. Returns whether it was taken; the storage must
// then stay mapped until stopPopulating(storage) has returned. The thread
// takes no signal.
bool populateAhead(void* storage, std::size_t bytes);

// Forgets the population of `storage` if it has not begun; if it has, cuts it
// short once the piece under way (2 MiB at most) is in. Nothing more of the
// storage is brought in once it returns.
void stopPopulating(void* storage) noexcept;

}  // namespace sorvadel
