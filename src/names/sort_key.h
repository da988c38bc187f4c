#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "base/byte_masks.h"
#include "names/folded_words.h"

namespace sorvadel {

// The number a name sorts by among names that agree up to an offset: its
// folded bytes from there on, as many as the layout holds, first byte
// highest, then how many bytes it has left, no more than one past those.
// The keys of two names order as the names do, or tie when both go on past
// the key's bytes and agree in them.
//
// The plain layout holds seven bytes whole. A packed one holds more: of each
// byte only its low bits, as many as the byte of its word of eight that
// needs the most; above them all the names of the survey it was made from
// have the same bits, so they order nothing. Names of ten digits, whose
// bytes differ in their four low bits, fit in one key. A packed layout keys
// only names at its survey's offset: those of its survey, and others where a
// survey of them all finds that it fits them.
class SortKeyLayout {
 public:
  // Seven bytes whole, for names of any bytes.
  static SortKeyLayout plain();

  // Words of eight folded bytes that a key may hold bits of.
  static constexpr std::size_t kMostWords = 3;

  // A name's folded words from an offset on, as many as a key may hold bits
  // of, read once for both a survey and a key.
  struct Words {
    Words(std::string_view name, std::size_t offset)
        : rest(name.size() - std::min(name.size(), offset)) {
      for (std::size_t word = 0; word < kMostWords; ++word)
        folded[word] = word * 8 < rest ? foldedWord(name, offset + word * 8) : 0;
    }
    // How many bytes the name has from the offset on.
    std::size_t rest;
    std::uint64_t folded[kMostWords];
  };

  // What the names at one offset have in their first kMostWords * 8 bytes.
  class Survey {
   public:
    Survey() { std::fill(std::begin(all_), std::end(all_), ~std::uint64_t{0}); }
    void add(std::string_view name, std::size_t offset) { add(Words(name, offset)); }
    void add(const Words& words) {
      longestRest_ = std::max(longestRest_, words.rest);
      for (std::size_t word = 0; word < kMostWords && word * 8 < words.rest; ++word) {
        const std::uint64_t folded = words.folded[word];
        // The zeros past the name's end are no bytes of it.
        const std::size_t inWord = std::min<std::size_t>(words.rest - word * 8, 8);
        const std::uint64_t pastEnd = inWord == 8 ? 0 : ~std::uint64_t{0} >> (inWord * 8);
        some_[word] |= folded;
        all_[word] &= folded | pastEnd;
      }
    }
    // Takes in what another survey saw, as if it had seen those names too.
    void add(const Survey& other) {
      longestRest_ = std::max(longestRest_, other.longestRest_);
      for (std::size_t word = 0; word < kMostWords; ++word) {
        some_[word] |= other.some_[word];
        all_[word] &= other.all_[word];
      }
    }
    // The layout that holds the most bytes: packed where that is more than
    // seven, plain otherwise.
    SortKeyLayout layout() const;
    // The most bytes a name surveyed has from the offset on: a layout that
    // holds as many leaves no ties to look further into.
    std::size_t longestRest() const { return longestRest_; }
    // Whether keys in `layout` hold every name surveyed whole, and in each
    // byte every bit in which they differ: a layout made from fewer of the
    // names may still do for them all.
    bool fits(const SortKeyLayout& layout) const;

   private:
    // For each byte, the bits some of the names have there, and those all
    // of the names that reach it have.
    std::uint64_t some_[kMostWords] = {};
    std::uint64_t all_[kMostWords];
    std::size_t longestRest_ = 0;
  };

  // Folded bytes from the offset that a key holds.
  std::size_t bytes() const { return bytes_; }
  std::uint64_t keyOf(std::string_view name, std::size_t offset) const {
    return keyFrom([&](std::size_t word) { return foldedWord(name, offset + word * 8); },
                   name.size() - std::min(name.size(), offset));
  }
  std::uint64_t keyOf(const Words& words) const {
    return keyFrom([&](std::size_t word) { return words.folded[word]; }, words.rest);
  }
  // Whether a name with the key goes on past the key's bytes.
  bool continuesPast(std::uint64_t key) const { return (key & kRestMask) == bytes_ + 1; }

  friend bool operator==(const SortKeyLayout&, const SortKeyLayout&) = default;

 private:
  // The low byte of a key: how many bytes the name has left, up to one past
  // the key's bytes. A whole byte, so that in plain keys the bytes the radix
  // sort takes a pass in place for are the names' bytes.
  static constexpr int kRestBits = 8;
  static constexpr std::uint64_t kRestMask = (std::uint64_t{1} << kRestBits) - 1;
  static constexpr int kOrderBits = 64 - kRestBits;

  // The key of a name whose folded word `word` from the offset on is
  // foldedAt(word), and which has `rest` bytes from there.
  template <typename FoldedAt>
  std::uint64_t keyFrom(FoldedAt foldedAt, std::size_t rest) const {
    std::uint64_t order = 0;
    for (std::size_t i = 0; i < words_; ++i) {
      const Word word = word_[i];
      std::uint64_t folded = foldedAt(i);
      if (word.bits < 8) folded = lowBitsOfEachByte(folded, word.bits);
      order = order << (word.bytes * word.bits) | folded >> ((8 - word.bytes) * word.bits);
    }
    return order << kRestBits | std::min(rest, bytes_ + 1);
  }

  // The low `bits` bits of each byte of `word`, side by side in its low
  // 8 * `bits` bits, the highest byte's first: in halves, then quarters,
  // then pairs of bytes, the higher part moves down next to the lower.
  static std::uint64_t lowBitsOfEachByte(std::uint64_t word, int bits) {
    word &= kEveryByte * ((std::uint64_t{1} << bits) - 1);
    word = ((word >> 8) & 0x00FF00FF00FF00FFULL) << bits | (word & 0x00FF00FF00FF00FFULL);
    word = ((word >> 16) & 0x0000FFFF0000FFFFULL) << 2 * bits | (word & 0x0000FFFF0000FFFFULL);
    return (word >> 32) << 4 * bits | (word & 0xFFFFFFFFULL);
  }

  // Of each word of eight bytes the key holds: how many of its bytes, and
  // how many low bits of each.
  struct Word {
    int bytes;
    int bits;
    friend bool operator==(const Word&, const Word&) = default;
  };

  SortKeyLayout() = default;
  // `bytes` bytes, of each word `bits[word]` low bits of each byte. The
  // bytes of each word are kept beside its bits, for keyOf.
  SortKeyLayout(std::size_t bytes, const int* bits);

  std::size_t bytes_ = 0;
  std::size_t words_ = 0;
  Word word_[kMostWords] = {};
};

}  // namespace sorvadel
