#pragma once

#include <cstddef>

namespace sorvadel {

// Brings the pages of the `bytes` bytes of storage at `storage` into memory
// soon, on a thread of its own, as a first write to each would: an array
// that fills them later then seldom waits on the system to find it a page,
// which on a virtual machine may cost far more than the writing. The
// contents are left as they are. Only a hint: where the system has no way to
// do it, or no thread can be had, nothing happens. Returns whether it was
// taken; the storage must then stay mapped until stopFaultingIn(storage) has
// returned.
bool faultInAhead(void* storage, std::size_t bytes);

// Forgets the fault-in of `storage` if it has not begun, or waits for it to
// end if it has.
void stopFaultingIn(void* storage) noexcept;

}  // namespace sorvadel
