#pragma once

#include <cstddef>
#include <cstring>

namespace sorvadel {

// The first and the last `kWidth` bytes of `count`, from kWidth to
// 2 * kWidth of them: two loads and two stores that overlap.
template <std::size_t kWidth>
inline void copyBothEnds(char* to, const char* from, std::size_t count) {
  char first[kWidth];
  char last[kWidth];
  std::memcpy(first, from, kWidth);
  std::memcpy(last, from + count - kWidth, kWidth);
  std::memcpy(to, first, kWidth);
  std::memcpy(to + count - kWidth, last, kWidth);
}

// Copies `count` bytes, as std::memcpy does, for the few bytes of a name:
// up to 32 of them inline, rather than by a call to the C library, which
// finds out how to copy them each time (and, with _FORTIFY_SOURCE, checks
// the size first). The bytes must not overlap.
inline void copyBytes(char* to, const char* from, std::size_t count) {
  if (count > 32) {
    std::memcpy(to, from, count);
  } else if (count > 16) {
    copyBothEnds<16>(to, from, count);
  } else if (count >= 8) {
    copyBothEnds<8>(to, from, count);
  } else if (count >= 4) {
    copyBothEnds<4>(to, from, count);
  } else {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

}  // namespace sorvadel
