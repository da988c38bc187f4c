#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/large_pages.h"
#include "names/name_arena.h"

namespace sorvadel {

// Sorting keys of names by their order alone, the radix way: passes in
// place a byte at a time, and passes that copy the keys to and fro a few
// bits at a time in a scratch area. The name sort (name_sort.h) makes the
// keys and settles the ties they leave.

// Below this many keys a comparison sort beats another pass over them.
constexpr std::size_t kSmallRange = 48;
// From this many keys on, up to as many as the scratch area holds, a range
// is sorted by passes that copy the keys to and fro, the lowest bits first:
// each pass reads and writes every key once, in order, rather than swapping
// each into place after a branch that cannot be foreseen. Below it the
// buckets' bookkeeping would cost more than the swaps.
constexpr std::size_t kCopyingFrom = 4096;

struct SortKey {
  // The name's key at the current offset (sort_key.h): keys order as their
  // names do, up to ties.
  std::uint64_t order;
  StoredName name;
};

inline bool keyLess(const SortKey& a, const SortKey& b) {
  return a.order < b.order;
}

inline unsigned byteAt(const SortKey& key, int shift) {
  return static_cast<unsigned>(key.order >> shift) & 0xFF;
}

// The most bits a copying pass orders by: its counts of each value stay in
// the fastest caches beside the keys it moves.
constexpr int kDigitBits = 11;
constexpr int kMostDigits = (64 + kDigitBits - 1) / kDigitBits;

// The counts of a copying pass's values, for each of its digits, and where
// the next key of each value goes.
struct CopyingCounts {
  std::uint32_t sizes[kMostDigits][std::size_t{1} << kDigitBits];
  std::uint32_t next[std::size_t{1} << kDigitBits];
};

// What a thread sorts by copying with: room for `keys` keys, and the counts
// of its passes, off the thread's stack, which for a helper is small.
struct ScratchArea {
  SortKey* at = nullptr;
  std::size_t keys = 0;
  CopyingCounts* counts = nullptr;
};

// The storage of a scratch area of `keys` keys; none for none.
class ScratchStorage {
 public:
  ScratchStorage() = default;
  explicit ScratchStorage(std::size_t keys)
      : keys_(keys > 0 ? PageBlock(keys * sizeof(SortKey)) : PageBlock()),
        counts_(keys > 0 ? std::make_unique_for_overwrite<CopyingCounts>() : nullptr),
        area_{keys_.as<SortKey>(), keys, counts_.get()} {}

  const ScratchArea& area() const { return area_; }

 private:
  PageBlock keys_;
  std::unique_ptr<CopyingCounts> counts_;
  ScratchArea area_;
};

// Orders keys by passes that each order them by a few of their bits, a
// counting sort into the other of `first` and the scratch area, the lowest
// bits first. The passes cover the bits from the lowest to the highest in
// which some keys differ, as few passes as take them, of as many bits each
// as they share out: the packed keys of names of ten digits after a shared
// beginning, which differ in 40 bits, take four passes of ten.
void sortKeysByCopying(SortKey* first, SortKey* last, const ScratchArea& scratch);

// What a pass in place over keys finds of their byte at `shift`: how many
// have each value, the least and the greatest value met (names draw on few
// byte values at any one place, digits or letters of one case, and the
// loops over buckets cover only those), and the bits in which some key
// differs from the first.
struct ByteCounts {
  ByteCounts(const SortKey* first, const SortKey* last, int shift) {
    for (const SortKey* key = first; key != last; ++key) {
      const unsigned byte = byteAt(*key, shift);
      ++sizes[byte];
      lowest = std::min(lowest, byte);
      highest = std::max(highest, byte);
      differing |= key->order ^ first->order;
    }
  }

  std::size_t sizes[256] = {};
  unsigned lowest = 255;
  unsigned highest = 0;
  std::uint64_t differing = 0;
};

// Moves each key from `first` on into its bucket of the byte at `shift`,
// which `counts` are of, and sets where each bucket met ends.
void spreadIntoBuckets(SortKey* first, int shift, const ByteCounts& counts, SortKey** ends);

// The counts of the keys' byte at `shift`; where one value holds them all,
// that byte orders nothing, nor does any other that all the keys share, so
// they are the counts of the first byte below in which the keys differ, and
// `shift` moves there. Where every key is alike, `differing` is 0.
inline ByteCounts countsWhereKeysDiffer(const SortKey* first, const SortKey* last, int& shift) {
  ByteCounts counts(first, last, shift);
  if (counts.lowest == counts.highest && counts.differing != 0) {
    shift = (63 - std::countl_zero(counts.differing)) & ~7;
    counts = ByteCounts(first, last, shift);
  }
  return counts;
}

// Orders keys: a most-significant-byte-first radix sort that moves the keys
// in place, a byte per pass, down to ranges small enough for a comparison
// sort, or for sortKeysByCopying with the scratch area. The buckets are
// taken in order, so the keys fall into their final places from the first
// on: each time a run of them has, `done(end)` is told, with every key
// before `end` in place.
template <typename Done>
void sortKeys(SortKey* first, SortKey* last, int shift, const ScratchArea& scratch, Done& done) {
  const std::size_t count = static_cast<std::size_t>(last - first);
  if (count <= kSmallRange) {
    std::sort(first, last, keyLess);
  } else if (count >= kCopyingFrom && count <= scratch.keys) {
    sortKeysByCopying(first, last, scratch);
  } else if (const ByteCounts counts = countsWhereKeysDiffer(first, last, shift);
             counts.differing != 0) {
    SortKey* ends[256];
    spreadIntoBuckets(first, shift, counts, ends);
    SortKey* bucketFirst = first;
    for (unsigned bucket = counts.lowest; bucket <= counts.highest && shift > 0; ++bucket) {
      if (ends[bucket] - bucketFirst > 1) {
        sortKeys(bucketFirst, ends[bucket], shift - 8, scratch, done);
      }
      bucketFirst = ends[bucket];
    }
  }
  done(last);
}

}  // namespace sorvadel
