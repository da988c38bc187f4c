// The name set at sizes from a thousand to ten million names: insertion
// (half of it repeats in another case), the difference of two sets, and
// iteration in name order.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "names/name_set.h"

namespace {

// Draws one of ten topics and a number from 0 to count, so the range of names grows with the
// count: for 1000 there are 10 * 1001 = 10010 possible spellings before casing. Names can
// coincide, so a set built from them may hold fewer than count.
std::vector<std::string> roomNames(std::size_t count, std::uint64_t seed) {
  static const char* const kTopics[] = {"Music", "Chess", "Games",  "Movies", "Books",
                                        "Radio", "Retro", "Poetry", "Garden", "Space"};
  std::mt19937_64 random(seed);
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = std::string(kTopics[random() % 10]) + " " +
                       std::to_string(random() % (count + 1)) + " Talk";
    if (random() % 2) {
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    names.push_back(std::move(name));
  }
  return names;
}

void BM_Insert(benchmark::State& state) {
  // Built before the timed loop, so generating names is not measured. BM_InsertEach uses the same
  // seed and so inserts the same names, which keeps the two comparable.
  const auto names = roomNames(static_cast<std::size_t>(state.range(0)), 1);
  for (auto _ : state) {
    // A new set for each iteration; a reused one would already hold every name from the second
    // iteration on.
    sorvadel::NameSet set;
    for (const std::string& name : names) set.insert(name);
    benchmark::DoNotOptimize(set.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The readers' way: a group of names at a time.
void BM_InsertEach(benchmark::State& state) {
  const auto names = roomNames(static_cast<std::size_t>(state.range(0)), 1);
  // The views point into the strings of names, which must stay unchanged while they are in use.
  const std::vector<std::string_view> views(names.begin(), names.end());
  for (auto _ : state) {
    sorvadel::NameSet set;
    std::size_t progress = 0;
    set.insertEach(views, [&progress](std::size_t size) { progress += size; });
    benchmark::DoNotOptimize(progress);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_InsertAndIterate(benchmark::State& state) {
  const auto names = roomNames(static_cast<std::size_t>(state.range(0)), 2);
  for (auto _ : state) {
    sorvadel::NameSet set;
    for (const std::string& name : names) set.insert(name);
    std::size_t bytes = 0;
    for (const std::string_view name : set) bytes += name.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Difference(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  sorvadel::NameSet a, b;
  for (const std::string& name : roomNames(count, 3)) a.insert(name);
  // About a tenth of the other set's size: a count of 1000 gives 101 names, numbered 0 to 101.
  for (const std::string& name : roomNames(count / 10 + 1, 4)) b.insert(name);
  // Ordering both sets here keeps that work out of the timed loop.
  a.putInOrder();
  b.putInOrder();
  for (auto _ : state) {
    const sorvadel::NameSet left = difference(a, b);
    benchmark::DoNotOptimize(left.size());
  }
  // Counts the names the sets really hold, after repeats have merged, not the names offered.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.size() + b.size()));
}

// Five sizes: 1000, 10000, 100000, 1000000 and 10000000.
BENCHMARK(BM_Insert)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertEach)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertAndIterate)
    ->RangeMultiplier(10)
    ->Range(1000, 10000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Difference)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMillisecond);

}  // namespace
