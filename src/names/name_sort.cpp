#include "names/name_sort.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "names/name_less.h"

namespace sorvadel {
namespace {

constexpr std::size_t kChunkSize = 8;
// A name that goes on past the chunk: it sorts after every name that ends
// within the chunk and has the same chunk.
constexpr std::uint32_t kContinues = kChunkSize + 1;
// Below this many keys a comparison sort beats another pass over them.
constexpr std::size_t kSmallRange = 48;

struct SortKey {
  std::uint64_t chunk;  // eight folded bytes from the current offset, first byte highest
  std::uint32_t index;  // the name's position before sorting
  std::uint32_t rest;   // bytes left from the offset, kContinues if more than eight
};

bool keyLess(const SortKey& a, const SortKey& b) {
  return a.chunk != b.chunk ? a.chunk < b.chunk : a.rest < b.rest;
}

unsigned byteAt(const SortKey& key, int shift) {
  return static_cast<unsigned>(key.chunk >> shift) & 0xFF;
}

// Orders keys by chunk, then rest: a most-significant-byte-first radix sort
// that moves the keys in place, one byte of the chunk per pass, down to
// ranges small enough for a comparison sort.
void sortKeys(SortKey* first, SortKey* last, int shift) {
  for (;;) {
    const std::size_t count = static_cast<std::size_t>(last - first);
    if (count <= kSmallRange) {
      std::sort(first, last, keyLess);
      return;
    }
    std::size_t sizes[256] = {};
    for (const SortKey* key = first; key != last; ++key) ++sizes[byteAt(*key, shift)];
    // One bucket holds them all: this byte orders nothing.
    if (sizes[byteAt(*first, shift)] == count) {
      if (shift == 0) {
        std::sort(first, last, keyLess);
        return;
      }
      shift -= 8;
      continue;
    }
    SortKey* ends[256];
    SortKey* next[256];
    SortKey* at = first;
    for (int bucket = 0; bucket < 256; ++bucket) {
      next[bucket] = at;
      at += sizes[bucket];
      ends[bucket] = at;
    }
    // Each key is swapped straight into its bucket.
    for (int bucket = 0; bucket < 256; ++bucket) {
      while (next[bucket] != ends[bucket]) {
        SortKey key = *next[bucket];
        for (unsigned home = byteAt(key, shift); home != static_cast<unsigned>(bucket);
             home = byteAt(key, shift)) {
          std::swap(key, *next[home]++);
        }
        *next[bucket]++ = key;
      }
    }
    SortKey* bucketFirst = first;
    for (int bucket = 0; bucket < 256; ++bucket) {
      SortKey* const bucketLast = ends[bucket];
      if (bucketLast - bucketFirst > 1) {
        if (shift == 0) {
          std::sort(bucketFirst, bucketLast, keyLess);
        } else {
          sortKeys(bucketFirst, bucketLast, shift - 8);
        }
      }
      bucketFirst = bucketLast;
    }
    return;
  }
}

struct Range {
  std::size_t begin;
  std::size_t end;
  std::size_t offset;
};

// How many folded bytes from the range's offset on all its names share, no
// more than the shortest of them has left: bytes that cannot order them.
std::size_t sharedPrefix(std::span<const std::string_view> names, const std::vector<SortKey>& keys,
                         const Range& range) {
  const std::string_view first = names[keys[range.begin].index];
  std::size_t shared = first.size() - std::min(first.size(), range.offset);
  for (std::size_t i = range.begin + 1; i < range.end && shared > 0; ++i) {
    const std::string_view name = names[keys[i].index];
    shared = std::min(shared, name.size() - std::min(name.size(), range.offset));
    for (std::size_t at = 0; at < shared; at += 8) {
      const std::uint64_t difference =
          foldedChunk(first, range.offset + at) ^ foldedChunk(name, range.offset + at);
      if (difference != 0) {
        shared = std::min(shared, at + static_cast<std::size_t>(std::countl_zero(difference)) / 8);
        break;
      }
    }
  }
  return shared;
}

void fillKeys(std::span<const std::string_view> names, std::vector<SortKey>& keys,
              const Range& range) {
  for (std::size_t i = range.begin; i < range.end; ++i) {
    const std::string_view name = names[keys[i].index];
    const std::size_t rest = name.size() - std::min(name.size(), range.offset);
    keys[i].chunk = foldedChunk(name, range.offset);
    keys[i].rest = rest > kChunkSize ? kContinues : static_cast<std::uint32_t>(rest);
  }
}

// Pushes each run of keys that tie on the whole chunk and go on past it.
void pushTies(const std::vector<SortKey>& keys, const Range& range, std::vector<Range>& pending) {
  for (std::size_t group = range.begin; group < range.end;) {
    std::size_t groupEnd = group + 1;
    while (groupEnd < range.end && keys[groupEnd].chunk == keys[group].chunk &&
           keys[groupEnd].rest == keys[group].rest) {
      ++groupEnd;
    }
    if (keys[group].rest == kContinues && groupEnd - group > 1) {
      pending.push_back({group, groupEnd, range.offset + kChunkSize});
    }
    group = groupEnd;
  }
}

}  // namespace

void sortNames(std::span<std::string_view> names) {
  if (names.size() < 2) return;
  std::vector<SortKey> keys(names.size());
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i].index = static_cast<std::uint32_t>(i);

  // An explicit stack: names of any length may tie for many chunks.
  std::vector<Range> pending{{0, keys.size(), 0}};
  while (!pending.empty()) {
    Range range = pending.back();
    pending.pop_back();
    range.offset += sharedPrefix(names, keys, range);
    fillKeys(names, keys, range);
    sortKeys(keys.data() + range.begin, keys.data() + range.end, 56);
    pushTies(keys, range, pending);
  }
  // Gathered rather than permuted in place: the fetches of a gather do not
  // wait on one another, those of a permutation's cycles do.
  std::vector<std::uint32_t> order(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
  std::vector<SortKey>().swap(keys);
  std::vector<std::string_view> sorted;
  sorted.reserve(order.size());
  for (const std::uint32_t from : order) sorted.push_back(names[from]);
  std::copy(sorted.begin(), sorted.end(), names.begin());
}

}  // namespace sorvadel
