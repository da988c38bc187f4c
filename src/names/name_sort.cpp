#include "names/name_sort.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "names/name_less.h"

namespace sorvadel {
namespace {

constexpr std::size_t kChunkSize = 8;
// A name that goes on past the chunk: it sorts after every name that ends
// within the chunk and has the same chunk.
constexpr std::uint32_t kContinues = kChunkSize + 1;
constexpr std::uint32_t kPlaced = 0xFFFFFFFF;

struct SortKey {
  std::uint64_t chunk;  // eight folded bytes from the current offset
  std::uint32_t rest;   // bytes left from the offset, kContinues if more than eight
  std::uint32_t index;  // the name's position before sorting
};

bool keyLess(const SortKey& a, const SortKey& b) {
  return a.chunk != b.chunk ? a.chunk < b.chunk : a.rest < b.rest;
}

struct Range {
  std::size_t begin;
  std::size_t end;
  std::size_t offset;
};

// Puts names[keys[i].index] at position i for every i, following each cycle
// of the permutation once.
void applyOrder(std::span<std::string_view> names, std::vector<SortKey>& keys) {
  for (std::size_t start = 0; start < keys.size(); ++start) {
    if (keys[start].rest == kPlaced) continue;
    const std::string_view first = names[start];
    std::size_t at = start;
    for (;;) {
      const std::size_t from = keys[at].index;
      keys[at].rest = kPlaced;
      if (from == start) {
        names[at] = first;
        break;
      }
      names[at] = names[from];
      at = from;
    }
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
    const Range range = pending.back();
    pending.pop_back();
    for (std::size_t i = range.begin; i < range.end; ++i) {
      const std::string_view name = names[keys[i].index];
      const std::size_t rest = name.size() - std::min(name.size(), range.offset);
      keys[i].chunk = foldedChunk(name, range.offset);
      keys[i].rest = rest > kChunkSize ? kContinues : static_cast<std::uint32_t>(rest);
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
                           range.offset + kChunkSize});
      }
      group = groupEnd;
    }
  }
  applyOrder(names, keys);
}

}  // namespace sorvadel
