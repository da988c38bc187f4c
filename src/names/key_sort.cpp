#include "names/key_sort.h"

#include "base/prefetch.h"

namespace sorvadel {

void sortKeysByCopying(SortKey* first, SortKey* last, const ScratchArea& scratch) {
  const std::size_t count = static_cast<std::size_t>(last - first);
  std::uint64_t differing = 0;
  for (const SortKey* key = first; key != last; ++key) differing |= key->order ^ first->order;
  if (differing == 0) return;
  const int lowest = std::countr_zero(differing);
  const int span = 64 - std::countl_zero(differing) - lowest;
  const int digits = (span + kDigitBits - 1) / kDigitBits;
  const int bits = (span + digits - 1) / digits;
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  const auto digitOf = [&](const SortKey& key, int digit) {
    return static_cast<std::size_t>((key.order >> (lowest + digit * bits)) & mask);
  };
  auto& sizes = scratch.counts->sizes;
  for (int digit = 0; digit < digits; ++digit) std::fill_n(sizes[digit], mask + 1, 0);
  for (const SortKey* key = first; key != last; ++key) {
    for (int digit = 0; digit < digits; ++digit) ++sizes[digit][digitOf(*key, digit)];
  }
  SortKey* from = first;
  SortKey* to = scratch.at;
  for (int digit = 0; digit < digits; ++digit) {
    // One value holds them all: these bits order nothing.
    if (sizes[digit][digitOf(*first, digit)] == count) continue;
    auto& next = scratch.counts->next;
    std::uint32_t at = 0;
    for (std::size_t value = 0; value <= mask; ++value) {
      next[value] = at;
      at += sizes[digit][value];
    }
    for (const SortKey* key = from; key != from + count; ++key)
      to[next[digitOf(*key, digit)]++] = *key;
    std::swap(from, to);
  }
  if (from != first) std::copy(from, from + count, first);
}

void spreadIntoBuckets(SortKey* first, int shift, const ByteCounts& counts, SortKey** ends) {
  SortKey* next[256];
  unsigned open[256];
  unsigned opened = 0;
  SortKey* at = first;
  for (unsigned bucket = counts.lowest; bucket <= counts.highest; ++bucket) {
    next[bucket] = at;
    at += counts.sizes[bucket];
    ends[bucket] = at;
    if (counts.sizes[bucket] > 0) open[opened++] = bucket;
  }
  // Sweeps the keys not yet placed in each bucket that is not yet full,
  // and swaps each into the next free place of its own, so that the key
  // that was there waits for the next sweep: the swaps do not wait on each
  // other, as they would in following each key swapped out to its place.
  // A swap into the bucket swept lands at or before the key swept, so the
  // keys after it are as they were when their buckets were read.
  while (opened > 0) {
    for (unsigned i = 0; i < opened; ++i) {
      SortKey* key = next[open[i]];
      SortKey* const end = ends[open[i]];
      for (; end - key >= 4; key += 4) {
        const unsigned homes[4] = {byteAt(key[0], shift), byteAt(key[1], shift),
                                   byteAt(key[2], shift), byteAt(key[3], shift)};
        // The buckets are more places than the processor follows on its
        // own: fetch where each is filled next, a few keys on.
        for (const unsigned home : homes) prefetchPast(next[home], 8 * sizeof(SortKey));
        for (int j = 0; j < 4; ++j) std::swap(key[j], *next[homes[j]]++);
      }
      for (; key != end; ++key) std::swap(*key, *next[byteAt(*key, shift)]++);
    }
    unsigned stillOpen = 0;
    for (unsigned i = 0; i < opened; ++i) {
      if (next[open[i]] != ends[open[i]]) open[stillOpen++] = open[i];
    }
    opened = stillOpen;
  }
}

}  // namespace sorvadel
