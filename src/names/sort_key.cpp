#include "names/sort_key.h"

#include <algorithm>
#include <bit>

namespace sorvadel {

SortKeyLayout SortKeyLayout::plain() {
  const int bits[kMostWords] = {8};
  return SortKeyLayout(7, bits);
}

SortKeyLayout::SortKeyLayout(std::size_t bytes, const int* bits) : bytes_(bytes) {
  words_ = (bytes + 7) / 8;
  for (std::size_t word = 0; word < words_; ++word) {
    word_[word] = {static_cast<int>(std::min<std::size_t>(8, bytes - word * 8)), bits[word]};
  }
}

SortKeyLayout SortKeyLayout::Survey::layout() const {
  std::size_t bytes = 0;
  // How many low bits of each byte each word keeps, and how many the words
  // before the current one keep in all.
  int bits[kMostWords] = {};
  int bitsBefore = 0;
  const auto layoutOf = [&] { return bytes > 7 ? SortKeyLayout(bytes, bits) : plain(); };
  for (std::size_t word = 0; word < kMostWords; ++word) {
    const std::uint64_t differing = some_[word] & ~all_[word];
    int wordBits = 0;
    for (int byte = 0; byte < 8; ++byte) {
      const unsigned differs = static_cast<unsigned>(differing >> (56 - 8 * byte)) & 0xFF;
      // A byte in which no name differs ends no key: past the last byte
      // that orders names, their lengths order them.
      if (differs == 0) continue;
      wordBits = std::max(wordBits, static_cast<int>(std::bit_width(differs)));
      if (bitsBefore + (byte + 1) * wordBits > kOrderBits) return layoutOf();
      bytes = word * 8 + static_cast<std::size_t>(byte) + 1;
      bits[word] = wordBits;
    }
    bitsBefore += 8 * wordBits;
  }
  return layoutOf();
}

bool SortKeyLayout::Survey::fits(const SortKeyLayout& layout) const {
  if (longestRest_ > layout.bytes_) return false;
  for (std::size_t word = 0; word < layout.words_; ++word) {
    const std::uint64_t differing = some_[word] & ~all_[word];
    const auto lowBits = static_cast<std::uint64_t>((1u << layout.word_[word].bits) - 1);
    if ((differing & ~(kEveryByte * lowBits)) != 0) return false;
  }
  return true;
}

}  // namespace sorvadel
