#pragma once

#include <cstddef>

namespace sorvadel {

// How many steps ahead a loop over things scattered in memory fetches the
// next: about as many as a fetch from memory takes to arrive.
inline constexpr std::size_t kStepsAhead = 16;

// Asks for the memory at `address` to be brought into the cache before it is
// used. Only a hint: where the compiler has no way to give it, nothing.
inline void fetchAhead(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

}  // namespace sorvadel
