#include "names/sort_key.h"

#include <algorithm>
#include <bit>

namespace sorvadel {

SortKeyLayout SortKeyLayout::plain() {
  SortKeyLayout layout;
  layout.bytes_ = 7;
  layout.words_ = 1;
  layout.word_[0] = {7, 8};
  return layout;
}

SortKeyLayout SortKeyLayout::Survey::layout() const {
  SortKeyLayout packed;
  // How many low bits of each byte the words before the current one keep,
  // and how many they keep in all.
  int wordBits[kMostWords] = {};
  int bitsBefore = 0;
  for (std::size_t word = 0; word < kMostWords; ++word) {
    const std::uint64_t differing = some_[word] & ~all_[word];
    int bits = 0;
    for (int byte = 0; byte < 8; ++byte) {
      const unsigned differs = static_cast<unsigned>(differing >> (56 - 8 * byte)) & 0xFF;
      // A byte in which no name differs ends no key: past the last byte
      // that orders names, their lengths order them.
      if (differs == 0) continue;
      bits = std::max(bits, static_cast<int>(std::bit_width(differs)));
      if (bitsBefore + (byte + 1) * bits > kOrderBits) return packed.bytes_ > 7 ? packed : plain();
      packed.bytes_ = word * 8 + static_cast<std::size_t>(byte) + 1;
      packed.words_ = word + 1;
      for (std::size_t before = 0; before < word; ++before)
        packed.word_[before] = {8, wordBits[before]};
      packed.word_[word] = {byte + 1, bits};
    }
    wordBits[word] = bits;
    bitsBefore += 8 * bits;
  }
  return packed.bytes_ > 7 ? packed : plain();
}

}  // namespace sorvadel
