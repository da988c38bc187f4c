#pragma once

namespace sorvadel {

// Asks for the memory at `address` to be brought into the caches, ahead of
// a read that would otherwise wait on it. Only a hint: a compiler that has
// no way to give it gets nothing, and the program means the same.
inline void fetchAhead(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  static_cast<void>(address);
#endif
}

}  // namespace sorvadel
