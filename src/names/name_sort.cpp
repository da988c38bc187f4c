#include "names/name_sort.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "base/parallel_loop.h"
#include "base/prefetch.h"
#include "names/folded_words.h"
#include "names/key_sort.h"
#include "names/name_less.h"
#include "names/sort_key.h"

namespace sorvadel {
namespace {

// Keys the scratch area holds at most: a bounded cost in memory, however
// many names there are. Larger ranges take a pass in place first.
constexpr std::size_t kScratchKeys = std::size_t{1} << 18;
// Past the first pass the names of a range lie anywhere in memory: those
// this many keys ahead are fetched while the current one is read.
constexpr std::size_t kNamesAhead = 8;

// From this many names on, a range's keys may be packed (see sort_key.h),
// if a sample of this many of its names suggests that they would hold its
// names whole: then a survey of every name pays for itself in ties. With
// fewer, a sample taken at even steps through names numbered in turn too
// often misses some values of their last bytes, and keys made in its layout
// must be made again.
constexpr std::size_t kPackedFrom = 4096;
constexpr std::size_t kSampledNames = 256;

// From this many names on, the first range, which holds every name and on
// whose keys the writing waits, has its shared beginning found and its keys
// made in pieces of kPieceNames names, by threads beside this one too
// (base/parallel_loop.h).
constexpr std::size_t kInPiecesFrom = std::size_t{1} << 16;
constexpr std::size_t kPieceNames = std::size_t{1} << 14;

using SortKeys = std::span<SortKey>;

struct Range {
  std::size_t begin;
  std::size_t end;
  std::size_t offset;
};

// Whether the `count` bytes at `a` and at `b` are the same: from eight bytes
// on inline, a word at a time, since this runs for every name of a range and
// a call into the C library for each costs more than the comparing.
bool sameBytes(const char* a, const char* b, std::size_t count) {
  if (count < 8) return std::memcmp(a, b, count) == 0;
  for (std::size_t at = 0; at + 8 < count; at += 8) {
    if (loadWord(a + at) != loadWord(b + at)) return false;
  }
  // The last eight, which may overlap those compared before.
  return loadWord(a + count - 8) == loadWord(b + count - 8);
}

// Calls `work(piece, begin, end)` over the range's keys: at once, as the
// one piece 0, or in pieces of kPieceNames, side by side, where `inPieces`.
template <typename Work>
void overRange(const Range& range, bool inPieces, Work&& work) {
  if (!inPieces) {
    work(std::size_t{0}, range.begin, range.end);
    return;
  }
  auto piece = [&](std::size_t number, std::size_t begin, std::size_t end) {
    work(number, range.begin + begin, range.begin + end);
  };
  parallelLoop(range.end - range.begin, kPieceNames, piece);
}

std::size_t piecesOver(const Range& range, bool inPieces) {
  return inPieces ? piecesOf(range.end - range.begin, kPieceNames) : 1;
}

// How many folded bytes from `offset` on the names of keys[begin, end)
// share with `first`, no more than `shared`.
std::size_t sharedWith(std::string_view first, SortKeys keys, std::size_t begin, std::size_t end,
                       std::size_t offset, std::size_t shared) {
  for (std::size_t i = begin; i < end && shared > 0; ++i) {
    if (i + kNamesAhead < end) prefetch(keys[i + kNamesAhead].name);
    const std::string_view name = nameOf(keys[i].name);
    shared = std::min(shared, name.size() - std::min(name.size(), offset));
    if (shared == 0) break;
    // Names that share a prefix mostly spell it alike, too.
    if (sameBytes(first.data() + offset, name.data() + offset, shared)) continue;
    for (std::size_t at = 0; at < shared; at += 8) {
      // Bytes alike as they stand are alike folded, and far more often met.
      if (at + 8 <= shared &&
          std::memcmp(first.data() + offset + at, name.data() + offset + at, 8) == 0) {
        continue;
      }
      const std::uint64_t difference =
          foldedWord(first, offset + at) ^ foldedWord(name, offset + at);
      if (difference != 0) {
        shared = std::min(shared, at + static_cast<std::size_t>(std::countl_zero(difference)) / 8);
        break;
      }
    }
  }
  return shared;
}

// The place of the `i`th of kSampledNames names spread over the range.
std::size_t sampledAt(const Range& range, std::size_t i) {
  // In a product that a 32-bit size could not hold.
  return range.begin +
         static_cast<std::size_t>(std::uint64_t{i} * (range.end - range.begin) / kSampledNames);
}

// How many folded bytes from the range's offset on all its names share, no
// more than the shortest of them has left: bytes that cannot order them.
std::size_t sharedPrefix(SortKeys keys, const Range& range, bool inPieces) {
  const std::string_view first = nameOf(keys[range.begin].name);
  std::size_t bound = first.size() - std::min(first.size(), range.offset);
  if (inPieces) {
    // Names that share nothing mostly show it among a few of them: then no
    // helper is begun for the rest.
    for (std::size_t i = 0; i < kSampledNames && bound > 0; ++i) {
      const std::size_t at = sampledAt(range, i);
      bound = sharedWith(first, keys, at, at + 1, range.offset, bound);
    }
    if (bound == 0) return 0;
  }
  // Each piece is bounded by what those before it found.
  std::atomic<std::size_t> shared = bound;
  overRange(range, inPieces, [&](std::size_t, std::size_t begin, std::size_t end) {
    const std::size_t found =
        sharedWith(first, keys, begin, end, range.offset, shared.load(std::memory_order_relaxed));
    std::size_t least = shared.load(std::memory_order_relaxed);
    while (found < least &&
           !shared.compare_exchange_weak(least, found, std::memory_order_relaxed)) {
    }
  });
  return shared.load(std::memory_order_relaxed);
}

void fillKeys(SortKeys keys, const Range& range, bool inPieces, const SortKeyLayout& layout) {
  overRange(range, inPieces, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (i + kNamesAhead < end) prefetch(keys[i + kNamesAhead].name);
      keys[i].order = layout.keyOf(nameOf(keys[i].name), range.offset);
    }
  });
}

// Gives each name its key, packed where that leaves no ties: else plain,
// which leaves fewer and larger ties than keys packed short of the names'
// ends. Returns the layout. Where the layout of a sample of the names holds
// the sample whole, every name is surveyed as it is given a key in that
// layout, so that each is read once where it holds them all; where it does
// not, the keys are filled again, in the layout the survey found.
SortKeyLayout fillKeysInTheirLayout(SortKeys keys, const Range& range, bool inPieces) {
  const std::size_t count = range.end - range.begin;
  if (count >= kPackedFrom) {
    SortKeyLayout::Survey sample;
    for (std::size_t i = 0; i < kSampledNames; ++i) {
      sample.add(nameOf(keys[sampledAt(range, i)].name), range.offset);
    }
    const SortKeyLayout guess = sample.layout();
    if (guess.bytes() >= sample.longestRest()) {
      // A survey for each piece, which only its piece writes.
      std::vector<SortKeyLayout::Survey> surveys(piecesOver(range, inPieces));
      overRange(range, inPieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
        SortKeyLayout::Survey survey;
        for (std::size_t i = begin; i < end; ++i) {
          if (i + kNamesAhead < end) prefetch(keys[i + kNamesAhead].name);
          const SortKeyLayout::Words words(nameOf(keys[i].name), range.offset);
          survey.add(words);
          keys[i].order = guess.keyOf(words);
        }
        surveys[piece] = survey;
      });
      SortKeyLayout::Survey survey;
      for (const SortKeyLayout::Survey& ofPiece : surveys) survey.add(ofPiece);
      if (survey.fits(guess)) return guess;
      const SortKeyLayout packed = survey.layout();
      const SortKeyLayout layout =
          packed.bytes() >= survey.longestRest() ? packed : SortKeyLayout::plain();
      if (layout != guess) fillKeys(keys, range, inPieces, layout);
      return layout;
    }
  }
  fillKeys(keys, range, inPieces, SortKeyLayout::plain());
  return SortKeyLayout::plain();
}

// Pushes each run of keys that tie and whose names go on past the key bytes.
void pushTies(SortKeys keys, const Range& range, const SortKeyLayout& layout,
              std::vector<Range>& pending) {
  for (std::size_t group = range.begin; group < range.end;) {
    std::size_t groupEnd = group + 1;
    while (groupEnd < range.end && keys[groupEnd].order == keys[group].order) ++groupEnd;
    if (layout.continuesPast(keys[group].order) && groupEnd - group > 1) {
      pending.push_back({group, groupEnd, range.offset + layout.bytes()});
    }
    group = groupEnd;
  }
}

// Moves the range's offset past the bytes all its names share there, and
// gives each name its key from that offset on, in the layout that suits the
// range, which it returns. `first` tells the first range, of every name.
SortKeyLayout keyRange(SortKeys keys, Range& range, bool first = false) {
  const bool inPieces = first && range.end - range.begin >= kInPiecesFrom;
  range.offset += sharedPrefix(keys, range, inPieces);
  return fillKeysInTheirLayout(keys, range, inPieces);
}

// Sorts each range of `pending`, and the ties each leaves, until none is
// left.
void sortTies(SortKeys keys, std::vector<Range>& pending, const ScratchArea& scratch) {
  const auto nothingToTell = [](const SortKey*) {};
  while (!pending.empty()) {
    Range range = pending.back();
    pending.pop_back();
    // Most ranges past the first are a few names that tie, each far from
    // the others: fetch those of the next range while this one is sorted.
    if (!pending.empty()) {
      const Range& next = pending.back();
      for (std::size_t i = next.begin; i < std::min(next.end, next.begin + kNamesAhead); ++i) {
        prefetch(keys[i].name);
      }
    }
    const SortKeyLayout layout = keyRange(keys, range);
    sortKeys(keys.data() + range.begin, keys.data() + range.end, 56, scratch, nothingToTell);
    pushTies(keys, range, layout, pending);
  }
}

// Takes the keys of all the names as they fall into their places, a piece
// at a time: sorts the ties among them, then puts their names in order in
// the keys' place, each at no more than its key's offset, so that the names
// are never both in the keys and in the list of them, and tells `pieces`.
class PlacedInPieces {
 public:
  // Keys that fall into place wait until there are this many, or the last,
  // before they are placed: so the pieces are few.
  static constexpr std::size_t kPieceKeys = std::size_t{1} << 13;

  PlacedInPieces(SortKeys keys, std::size_t offset, const SortKeyLayout& layout,
                 const ScratchArea& scratch, SortedPieces* pieces)
      : keys_(keys), offset_(offset), layout_(layout), scratch_(scratch), pieces_(pieces) {}

  void operator()(const SortKey* end) {
    const auto upTo = static_cast<std::size_t>(end - keys_.data());
    // The levels of the radix sort each tell of the keys they end with.
    if (upTo == placed_ || (upTo - placed_ < kPieceKeys && upTo != keys_.size())) return;
    pushTies(keys_, {placed_, upTo, offset_}, layout_, pending_);
    sortTies(keys_, pending_, scratch_);
    placeUpTo(upTo);
  }

  // Places the names of the keys from the last placed up to `upTo`, whose
  // ties are sorted, and tells `pieces`.
  void placeUpTo(std::size_t upTo) {
    char* const list = reinterpret_cast<char*>(keys_.data());
    for (std::size_t i = placed_; i < upTo; ++i) {
      StoredName name;
      std::memcpy(&name, list + i * sizeof(SortKey) + offsetof(SortKey, name), sizeof name);
      std::memcpy(list + i * sizeof(StoredName), &name, sizeof name);
    }
    if (pieces_ != nullptr) {
      pieces_->take(
          NameRun(std::span(reinterpret_cast<const StoredName*>(list) + placed_, upTo - placed_)));
    }
    placed_ = upTo;
  }

 private:
  SortKeys keys_;
  std::size_t offset_;
  const SortKeyLayout& layout_;
  const ScratchArea& scratch_;
  SortedPieces* pieces_;
  std::vector<Range> pending_;
  std::size_t placed_ = 0;
};

// A scratch area and a list of pending ties for each thread that sorts the
// first range's buckets: each takes one that no other holds for as long as
// it sorts a group of them.
class ScratchAreas {
 public:
  struct Area {
    ScratchArea scratch;
    std::vector<Range> pending;
    std::atomic<bool> taken = false;
  };

  // The first area is `first`; the others, of `keys` keys, one for each
  // helper there may be, as many as memory allows: a helper is a help, not
  // a need.
  ScratchAreas(const ScratchArea& first, std::size_t keys) {
    areas_[0].scratch = first;
    const std::size_t helpers = mostHelpersHere();
    storage_.reserve(helpers);
    try {
      while (storage_.size() < helpers) {
        storage_.emplace_back(keys);
        areas_[storage_.size()].scratch = storage_.back().area();
      }
    } catch (const std::bad_alloc&) {
    }
    // Most groups leave fewer ties pending at once; more are made room for
    // as they come.
    for (std::size_t i = 0; i < count(); ++i) areas_[i].pending.reserve(kPendingFirst);
  }

  // As many as threads may take them.
  std::size_t count() const { return 1 + storage_.size(); }
  // One held by no other thread.
  Area& take() {
    for (std::size_t i = 0;; i = (i + 1) % count()) {
      if (!areas_[i].taken.exchange(true, std::memory_order_acquire)) return areas_[i];
    }
  }
  static void giveBack(Area& area) { area.taken.store(false, std::memory_order_release); }

 private:
  static constexpr std::size_t kPendingFirst = 256;

  std::vector<ScratchStorage> storage_;
  Area areas_[kMostHelpers + 1];
};

// A bucket of the first range's passes in place: its keys, from the end of
// the bucket before it to `end`, are yet to be sorted from the byte at
// `shift` down, or need no more passes where it is negative.
struct Bucket {
  std::size_t end;
  int shift;
};

// Spreads `first` to `last` into buckets by the byte at `shift`, in place,
// and each bucket again while it holds more keys than a scratch area, as the
// sort would, and appends the buckets, in order, to `buckets`.
void spreadWhileLarge(SortKey* all, SortKey* first, SortKey* last, int shift,
                      std::vector<Bucket>& buckets) {
  const ByteCounts counts = countsWhereKeysDiffer(first, last, shift);
  if (counts.differing == 0) {
    buckets.push_back({static_cast<std::size_t>(last - all), -1});
    return;
  }
  SortKey* ends[256];
  spreadIntoBuckets(first, shift, counts, ends);
  SortKey* from = first;
  for (unsigned bucket = counts.lowest; bucket <= counts.highest; from = ends[bucket++]) {
    const auto size = static_cast<std::size_t>(ends[bucket] - from);
    if (size == 0) continue;
    if (shift > 0 && size > kScratchKeys) {
      spreadWhileLarge(all, from, ends[bucket], shift - 8, buckets);
    } else {
      buckets.push_back({static_cast<std::size_t>(ends[bucket] - all), shift > 0 ? shift - 8 : -1});
    }
  }
}

// Buckets next to each other, sorted by one thread: so many keys that their
// names make a piece of the writing worth its call.
struct BucketGroup {
  std::size_t begin;
  std::size_t end;
  std::size_t firstBucket;
  std::size_t lastBucket;
};

// Sorts the keys of every name, where there are more than a scratch area
// holds: spreads them into buckets in place, as the sort would, then sorts
// the buckets, a group at a time, ties and all, on whichever thread takes
// the group, this one or a helper, while this one places each group's names
// in order as soon as it is sorted.
void sortInBuckets(SortKeys keys, const Range& all, const SortKeyLayout& layout,
                   const ScratchArea& scratch, PlacedInPieces& placed) {
  SortKey* const first = keys.data();
  std::vector<Bucket> buckets;
  spreadWhileLarge(first, first, first + keys.size(), 56, buckets);

  std::vector<BucketGroup> groups;
  std::size_t largestBucket = 0;
  std::size_t groupBegin = 0;
  std::size_t bucketBegin = 0;
  for (std::size_t bucket = 0; bucket < buckets.size(); ++bucket) {
    largestBucket = std::max(largestBucket, buckets[bucket].end - bucketBegin);
    bucketBegin = buckets[bucket].end;
    if (bucketBegin - groupBegin >= PlacedInPieces::kPieceKeys || bucket + 1 == buckets.size()) {
      const std::size_t groupFirst = groups.empty() ? 0 : groups.back().lastBucket + 1;
      groups.push_back({groupBegin, bucketBegin, groupFirst, bucket});
      groupBegin = bucketBegin;
    }
  }
  ScratchAreas areas(scratch,
                     largestBucket >= kCopyingFrom ? std::min(largestBucket, kScratchKeys) : 0);

  // The first exception thrown, on any thread; once there is one, the
  // groups left are neither sorted nor placed.
  std::atomic<bool> failed = false;
  std::exception_ptr failure;
  const auto fail = [&] {
    if (!failed.exchange(true)) failure = std::current_exception();
  };
  const auto nothingToTell = [](const SortKey*) {};
  auto sortGroup = [&](std::size_t number, std::size_t, std::size_t) {
    if (failed.load(std::memory_order_relaxed)) return;
    ScratchAreas::Area& area = areas.take();
    try {
      const BucketGroup& group = groups[number];
      SortKey* from = first + group.begin;
      for (std::size_t bucket = group.firstBucket; bucket <= group.lastBucket; ++bucket) {
        SortKey* const to = first + buckets[bucket].end;
        if (buckets[bucket].shift >= 0 && to - from > 1) {
          sortKeys(from, to, buckets[bucket].shift, area.scratch, nothingToTell);
        }
        from = to;
      }
      area.pending.clear();
      pushTies(keys, {group.begin, group.end, all.offset}, layout, area.pending);
      sortTies(keys, area.pending, area.scratch);
    } catch (...) {
      fail();
    }
    ScratchAreas::giveBack(area);
  };
  auto placeGroup = [&](std::size_t number) {
    if (failed.load(std::memory_order_relaxed)) return;
    try {
      placed.placeUpTo(groups[number].end);
    } catch (...) {
      fail();
    }
  };
  parallelLoopInOrder(groups.size(), 1, areas.count() - 1, sortGroup, placeGroup);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

StoredNames sortedNames(ChunkedVector<StoredName>& names, SortedPieces* pieces) {
  const std::size_t count = names.size();
  if (count > SIZE_MAX / sizeof(SortKey)) throw std::bad_alloc();
  PageBlock storage(count * sizeof(SortKey));
  const SortKeys keys(storage.as<SortKey>(), count);
  // A chunk at a time from the last back, so that each chunk of the names is
  // given back once it is copied, and the two never both hold every name.
  constexpr std::size_t kChunk = ChunkedVector<StoredName>::kChunkSize;
  for (std::size_t chunk = count == 0 ? 0 : (count - 1) / kChunk + 1; chunk-- > 0;) {
    const std::size_t begin = chunk * kChunk;
    const StoredName* const from = &names[begin];
    SortKey* const to = keys.data() + begin;
    for (std::size_t i = 0, end = std::min(kChunk, count - begin); i < end; ++i)
      to[i].name = from[i];
    names.truncate(begin);
  }
  names.release();

  const ScratchStorage scratch(keys.size() >= kCopyingFrom ? std::min(keys.size(), kScratchKeys)
                                                           : 0);
  if (count > 0) {
    Range all{0, count, 0};
    const SortKeyLayout layout = keyRange(keys, all, true);
    PlacedInPieces placed(keys, all.offset, layout, scratch.area(), pieces);
    if (count > kScratchKeys) {
      sortInBuckets(keys, all, layout, scratch.area(), placed);
    } else {
      sortKeys(keys.data(), keys.data() + count, 56, scratch.area(), placed);
    }
  }
  // The rest of the keys' storage goes back.
  storage.shrink(StoredNames::bytesFor(count));
  return StoredNames(std::move(storage), count);
}

}  // namespace sorvadel
