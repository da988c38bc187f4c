#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvadel {

// How many steps ahead a loop over things scattered in memory fetches the
// next: about as many as a fetch from memory takes to arrive.
inline constexpr std::size_t kPrefetchDistance = 16;

// Asks for the memory at `address` to be brought into the cache before it is
// used. Only a hint: where the compiler has no way to give it, nothing.
inline void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// The same for the memory `bytes` past `address`, which may lie past the end
// of what `address` points into: the address is worked out as a number, not
// by pointer arithmetic, and is never read.
inline void prefetchPast(const void* address, std::size_t bytes) {
  prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(address) + bytes));
}

}  // namespace sorvadel
