#include "names/name_less.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "names/byte_masks.h"
#include "names/byte_order.h"

namespace sorvadel {
namespace {

std::uint64_t loadWord(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Loads up to eight bytes; the missing ones read as zero.
std::uint64_t loadPartialWord(const char* bytes, std::size_t count) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, count);
  return word;
}

// Folds A to Z in all eight bytes of a word at once. Each byte's low seven
// bits are range-tested with carries that cannot cross into the next byte;
// bytes with the high bit set are never letters.
std::uint64_t foldWord(std::uint64_t word) {
  const std::uint64_t low7 = word & ~kHighBits;
  const std::uint64_t atLeastA = low7 + (0x80 - 'A') * kEveryByte;
  const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kEveryByte;
  const std::uint64_t upper = atLeastA & ~aboveZ & ~word & kHighBits;
  return word | (upper >> 2);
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
  if (i < common) {
    const std::size_t rest = common - i;
    if (const int order =
            compareWords(loadPartialWord(a.data() + i, rest), loadPartialWord(b.data() + i, rest));
        order != 0) {
      return order;
    }
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::uint64_t foldedWord(std::string_view name, std::size_t offset) {
  if (offset >= name.size()) return 0;
  const std::size_t count = std::min<std::size_t>(8, name.size() - offset);
  const std::uint64_t word =
      count == 8 ? loadWord(name.data() + offset) : loadPartialWord(name.data() + offset, count);
  return bytesInOrder(foldWord(word));
}

bool equivalentNames(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    const std::uint64_t wa = loadWord(a.data() + i);
    const std::uint64_t wb = loadWord(b.data() + i);
    if (wa != wb && foldWord(wa) != foldWord(wb)) return false;
  }
  if (i == a.size()) return true;
  return foldWord(loadPartialWord(a.data() + i, a.size() - i)) ==
         foldWord(loadPartialWord(b.data() + i, b.size() - i));
}

std::uint64_t hashName(std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = name.size() * kMultiplier;
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    hash = (std::rotl(hash, 23) ^ foldWord(loadWord(name.data() + i))) * kMultiplier;
  }
  if (i < name.size()) {
    hash = (std::rotl(hash, 23) ^ foldWord(loadPartialWord(name.data() + i, name.size() - i))) *
           kMultiplier;
  }
  return hash ^ (hash >> 29);
}

}  // namespace sorvadel
