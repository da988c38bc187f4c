#pragma once

#include <cstdint>

namespace sorvadel {

// Masks for working on the eight bytes of a word at once.
// 0x01 in every byte: times a byte value, that value in every byte.
inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
// The top bit of every byte.
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

}  // namespace sorvadel
