#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/byte_masks.h"
#include "base/byte_order.h"

namespace sorvadel {

// The folding of room names, eight bytes at a time: the letters A to Z as a
// to z, every other byte as it is. foldWord is the one rule; the order, the
// equivalence and the hash of names (name_less.h) and the sort's keys all
// fold with it. Inline, for the loops that run for every name.

template <typename Word>
inline Word load(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

inline std::uint64_t loadWord(const char* bytes) {
  return load<std::uint64_t>(bytes);
}

// The bytes of `name` from `offset` on, eight at most, as loadWord would
// place them, those past its end read as zero; offset must lie within the
// name. A copy of a varying length would call the C library and stall on the
// store, and this runs for nearly every name: it loads words that lie within
// the name and shifts away the bytes before the offset.
inline std::uint64_t loadRest(std::string_view name, std::size_t offset) {
  const char* bytes = name.data() + offset;
  const std::size_t count = name.size() - offset;
  if (count >= 8) return loadWord(bytes);
  if constexpr (std::endian::native == std::endian::little) {
    if (name.size() >= 8) return loadWord(name.data() + name.size() - 8) >> (8 - count) * 8;
    // Two loads that overlap unless the count is four or two.
    if (count >= 4) {
      return load<std::uint32_t>(bytes) | std::uint64_t{load<std::uint32_t>(bytes + count - 4)}
                                              << (count - 4) * 8;
    }
    if (count >= 2) {
      return load<std::uint16_t>(bytes) | std::uint64_t{load<std::uint16_t>(bytes + count - 2)}
                                              << (count - 2) * 8;
    }
    return static_cast<unsigned char>(bytes[0]);
  } else {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, count);
    return word;
  }
}

// The case bit of each byte: set in a to z, clear in A to Z.
inline constexpr std::uint64_t kCaseBits = kEveryByte * ('a' - 'A');

// The top bit of each byte of `word` that is one of A to Z, all eight at
// once. Each byte's low seven bits are range-tested with carries that cannot
// cross into the next byte; bytes with the high bit set are never letters.
inline std::uint64_t upperLetters(std::uint64_t word) {
  const std::uint64_t low7 = word & ~kHighBits;
  const std::uint64_t atLeastA = low7 + (0x80 - 'A') * kEveryByte;
  const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kEveryByte;
  return atLeastA & ~aboveZ & ~word & kHighBits;
}

// Folds A to Z in all eight bytes of a word at once: each top bit moved down
// to its byte's case bit.
inline std::uint64_t foldWord(std::uint64_t word) {
  return word | (upperLetters(word) >> 2);
}

// Makes the first byte in memory the most significant, so that comparing two
// words as integers compares their bytes in order.
inline std::uint64_t bytesInOrder(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    return reverseBytes(word);
  } else {
    return word;
  }
}

// The eight folded bytes of `name` from `offset` on, as a number whose order
// is theirs: the first byte is the most significant, and bytes past the end
// of the name count as zero.
inline std::uint64_t foldedWord(std::string_view name, std::size_t offset) {
  if (offset >= name.size()) return 0;
  return bytesInOrder(foldWord(loadRest(name, offset)));
}

}  // namespace sorvadel
