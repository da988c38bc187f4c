#include "names/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace sorvadel {
namespace {

// Keys whose byte at bit 40 is drawn by `valueOf`, each with a name of its
// own (never read: only its place is checked) and low bits at random.
struct Distribution {
  const char* shape;
  unsigned (*valueOf)(std::mt19937_64& random);
};

const Distribution kDistributions[] = {
    {"every byte value", [](std::mt19937_64& random) { return unsigned(random() % 256); }},
    {"the letters", [](std::mt19937_64& random) { return unsigned('a' + random() % 23); }},
    {"one value in three of ten",
     [](std::mt19937_64& random) { return unsigned(random() % 10 < 3 ? 77 : random() % 154); }},
    {"two values", [](std::mt19937_64& random) { return unsigned(random() % 2 ? 200 : 3); }},
    {"one value", [](std::mt19937_64&) { return 9u; }},
};

std::vector<SortKey> keysOf(const Distribution& distribution, std::size_t count) {
  std::mt19937_64 random(count);
  std::vector<SortKey> keys(count);
  for (std::size_t i = 0; i < count; ++i) {
    keys[i].order = std::uint64_t{distribution.valueOf(random)} << 40 |
                    (random() & ((std::uint64_t{1} << 40) - 1));
    keys[i].name = reinterpret_cast<StoredName>(i + 1);
  }
  return keys;
}

std::vector<std::pair<std::uint64_t, StoredName>> contents(const std::vector<SortKey>& keys) {
  std::vector<std::pair<std::uint64_t, StoredName>> all;
  for (const SortKey& key : keys) all.emplace_back(key.order, key.name);
  std::sort(all.begin(), all.end());
  return all;
}

const std::size_t kCounts[] = {1, 5, 47, 1000, 100003};

// A pass in place leaves each key in the bucket of its byte, the buckets in
// order, ending where the counts say, and every key still there once.
TEST(KeySortTest, SpreadingPutsEveryKeyInTheBucketOfItsByte) {
  for (const Distribution& distribution : kDistributions) {
    for (const std::size_t count : kCounts) {
      SCOPED_TRACE(testing::Message() << distribution.shape << ", " << count << " keys");
      std::vector<SortKey> keys = keysOf(distribution, count);
      const auto before = contents(keys);
      const ByteCounts counts(keys.data(), keys.data() + count, 40);
      SortKey* ends[256];
      spreadIntoBuckets(keys.data(), 40, counts, ends);
      const SortKey* from = keys.data();
      for (unsigned bucket = counts.lowest; bucket <= counts.highest; ++bucket) {
        ASSERT_EQ(static_cast<std::size_t>(ends[bucket] - from), counts.sizes[bucket]);
        for (const SortKey* key = from; key != ends[bucket]; ++key)
          ASSERT_EQ(byteAt(*key, 40), bucket) << "key " << key - keys.data();
        from = ends[bucket];
      }
      EXPECT_EQ(from, keys.data() + count);
      EXPECT_EQ(contents(keys), before);
    }
  }
}

// Sorted by order whatever the scratch area, none, too small for most
// ranges or enough: each run told is in its final places when told, the
// runs follow one another, and the last ends with the keys.
TEST(KeySortTest, SortsByOrderTellingEachRunOnceItIsInPlace) {
  for (const std::size_t scratchKeys : {std::size_t{0}, kCopyingFrom, std::size_t{1} << 17}) {
    const ScratchStorage scratch(scratchKeys);
    for (const Distribution& distribution : kDistributions) {
      for (const std::size_t count : kCounts) {
        SCOPED_TRACE(testing::Message()
                     << distribution.shape << ", " << count << " keys, scratch of " << scratchKeys);
        std::vector<SortKey> keys = keysOf(distribution, count);
        const auto before = contents(keys);
        std::vector<std::pair<std::size_t, std::vector<std::uint64_t>>> told;
        std::size_t toldUpTo = 0;
        auto done = [&](const SortKey* end) {
          const auto upTo = static_cast<std::size_t>(end - keys.data());
          ASSERT_GE(upTo, toldUpTo);
          std::vector<std::uint64_t> run;
          for (std::size_t i = toldUpTo; i < upTo; ++i) run.push_back(keys[i].order);
          told.emplace_back(toldUpTo, std::move(run));
          toldUpTo = upTo;
        };
        sortKeys(keys.data(), keys.data() + count, 56, scratch.area(), done);
        EXPECT_EQ(toldUpTo, count) << "the last run ends with the keys";
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), keyLess));
        EXPECT_EQ(contents(keys), before);
        for (const auto& [first, run] : told) {
          for (std::size_t i = 0; i < run.size(); ++i)
            ASSERT_EQ(keys[first + i].order, run[i]) << "key " << first + i << " moved after told";
        }
      }
    }
  }
}

}  // namespace
}  // namespace sorvadel
