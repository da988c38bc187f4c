#include "names/name_less.h"

#include <algorithm>
#include <bit>

#include "base/byte_masks.h"
#include "names/folded_words.h"

namespace sorvadel {
namespace {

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
