#include "names/name_less.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "names/byte_masks.h"
#include "names/byte_order.h"

namespace sorvadel {
namespace {

template <typename Word>
Word load(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::uint64_t loadWord(const char* bytes) {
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
constexpr std::uint64_t kCaseBits = kEveryByte * ('a' - 'A');

// The top bit of each byte of `word` that is one of A to Z, all eight at
// once. Each byte's low seven bits are range-tested with carries that cannot
// cross into the next byte; bytes with the high bit set are never letters.
std::uint64_t upperLetters(std::uint64_t word) {
  const std::uint64_t low7 = word & ~kHighBits;
  const std::uint64_t atLeastA = low7 + (0x80 - 'A') * kEveryByte;
  const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kEveryByte;
  return atLeastA & ~aboveZ & ~word & kHighBits;
}

// Folds A to Z in all eight bytes of a word at once: each top bit moved down
// to its byte's case bit.
std::uint64_t foldWord(std::uint64_t word) {
  return word | (upperLetters(word) >> 2);
}

// Makes the first byte in memory the most significant, so that comparing two
// words as integers compares their bytes in order.
std::uint64_t bytesInOrder(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    return reverseBytes(word);
  } else {
    return word;
  }
}

// Whether two words are alike once folded, without folding either: they
// may differ only in case bits, and only where the first holds a letter.
bool sameFolded(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t differing = a ^ b;
  if (differing == 0) return true;
  if ((differing & ~kCaseBits) != 0) return false;
  // A byte is a letter of either case when, its case bit cleared, it is one
  // of A to Z; each case bit moved up to its byte's top bit must be one of
  // those.
  return ((differing << 2) & ~upperLetters(a & ~kCaseBits)) == 0;
}

int compareWords(std::uint64_t a, std::uint64_t b) {
  a = bytesInOrder(foldWord(a));
  b = bytesInOrder(foldWord(b));
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

int compareNames(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    const std::uint64_t wa = loadWord(a.data() + i);
    const std::uint64_t wb = loadWord(b.data() + i);
    if (wa != wb) {
      if (const int order = compareWords(wa, wb); order != 0) return order;
    }
  }
  // The longer name's word may hold bytes past the shorter one's end. They
  // can only make it the greater, which its length makes it anyway.
  if (i < common) {
    if (const int order = compareWords(loadRest(a, i), loadRest(b, i)); order != 0) return order;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::uint64_t foldedWord(std::string_view name, std::size_t offset) {
  if (offset >= name.size()) return 0;
  return bytesInOrder(foldWord(loadRest(name, offset)));
}

bool equivalentNames(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    const std::uint64_t wa = loadWord(a.data() + i);
    const std::uint64_t wb = loadWord(b.data() + i);
    if (!sameFolded(wa, wb)) return false;
  }
  return i == a.size() || sameFolded(loadRest(a, i), loadRest(b, i));
}

std::uint64_t hashName(std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = name.size() * kMultiplier;
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    hash = (std::rotl(hash, 23) ^ foldWord(loadWord(name.data() + i))) * kMultiplier;
  }
  if (i < name.size()) hash = (std::rotl(hash, 23) ^ foldWord(loadRest(name, i))) * kMultiplier;
  return hash ^ (hash >> 29);
}

}  // namespace sorvadel
