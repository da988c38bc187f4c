#include "names/name_sort.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "names/name_less.h"

namespace sorvadel {
namespace {

// Sixteen bytes at a time: that settles most room names in one pass.
constexpr std::size_t kKeySize = 16;
// A name that goes on past the key: it sorts after every name that ends
// within the key and has the same key.
constexpr std::uint8_t kContinues = kKeySize + 1;

struct SortKey {
  std::uint64_t high;   // folded bytes 0 to 7 from the current offset
  std::uint64_t low;    // folded bytes 8 to 15
  std::uint32_t index;  // the name's position before sorting
  std::uint8_t rest;    // bytes left from the offset, kContinues if more than sixteen
};

bool keyLess(const SortKey& a, const SortKey& b) {
  if (a.high != b.high) return a.high < b.high;
  if (a.low != b.low) return a.low < b.low;
  return a.rest < b.rest;
}

struct Range {
  std::size_t begin;
  std::size_t end;
  std::size_t offset;
};

}  // namespace

void sortNames(std::span<std::string_view> names) {
  if (names.size() < 2) return;
  std::vector<SortKey> keys(names.size());
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i].index = static_cast<std::uint32_t>(i);

  // An explicit stack: names of any length may tie for many chunks.
  std::vector<Range> pending{{0, keys.size(), 0}};
  while (!pending.empty()) {
    const Range range = pending.back();
    pending.pop_back();
    for (std::size_t i = range.begin; i < range.end; ++i) {
      const std::string_view name = names[keys[i].index];
      const std::size_t rest = name.size() - std::min(name.size(), range.offset);
      keys[i].high = foldedChunk(name, range.offset);
      keys[i].low = foldedChunk(name, range.offset + 8);
      keys[i].rest = rest > kKeySize ? kContinues : static_cast<std::uint8_t>(rest);
    }
    const auto first = keys.begin() + static_cast<std::ptrdiff_t>(range.begin);
    const auto last = keys.begin() + static_cast<std::ptrdiff_t>(range.end);
    std::sort(first, last, keyLess);
    for (auto group = first; group != last;) {
      const auto groupEnd =
          std::find_if(group + 1, last, [&](const SortKey& key) { return keyLess(*group, key); });
      if (group->rest == kContinues && groupEnd - group > 1) {
        pending.push_back({static_cast<std::size_t>(group - keys.begin()),
                           static_cast<std::size_t>(groupEnd - keys.begin()),
                           range.offset + kKeySize});
      }
      group = groupEnd;
    }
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
