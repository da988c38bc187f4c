#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sorvadel {

// The first and the last word of `count` bytes, from one word to two of
// them: two loads and two stores that overlap. Words rather than arrays,
// so that the copy needs no guard of the stack.
template <typename Word>
inline void copyBothEnds(char* to, const char* from, std::size_t count) {
  Word first;
  Word last;
  std::memcpy(&first, from, sizeof first);
  std::memcpy(&last, from + count - sizeof last, sizeof last);
  std::memcpy(to, &first, sizeof first);
  std::memcpy(to + count - sizeof last, &last, sizeof last);
}

// Copies `count` bytes, as std::memcpy does, for the few bytes of a name:
// up to 32 of them inline, rather than by a call to the C library, which
// finds out how to copy them each time (and, with _FORTIFY_SOURCE, checks
// the size first). The bytes must not overlap.
inline void copyBytes(char* to, const char* from, std::size_t count) {
  if (count > 32) {
    std::memcpy(to, from, count);
  } else if (count > 16) {
    copyBothEnds<std::uint64_t>(to, from, 16);
    copyBothEnds<std::uint64_t>(to + count - 16, from + count - 16, 16);
  } else if (count >= 8) {
    copyBothEnds<std::uint64_t>(to, from, count);
  } else if (count >= 4) {
    copyBothEnds<std::uint32_t>(to, from, count);
  } else {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

}  // namespace sorvadel
