#pragma once

#include <cstdint>

namespace sorvadel {

// The eight bytes of `word` in the opposite order.
inline std::uint64_t reverseBytes(std::uint64_t word) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap64(word);
#else
  word = (word & 0x00000000FFFFFFFFu) << 32 | (word & 0xFFFFFFFF00000000u) >> 32;
  word = (word & 0x0000FFFF0000FFFFu) << 16 | (word & 0xFFFF0000FFFF0000u) >> 16;
  return (word & 0x00FF00FF00FF00FFu) << 8 | (word & 0xFF00FF00FF00FF00u) >> 8;
#endif
}

}  // namespace sorvadel
