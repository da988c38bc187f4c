#pragma once

#include <span>
#include <string_view>

#include "base/prefetch.h"
#include "names/chunked_vector.h"
#include "names/name_arena.h"

namespace sorvadel {

// A run of names in order, as the sort hands them on: each a view of its
// stored bytes.
class NameRun {
 public:
  explicit NameRun(std::span<const StoredName> names) : names_(names) {}
  std::size_t size() const { return names_.size(); }
  std::string_view operator[](std::size_t i) const { return nameOf(names_[i]); }
  // Calls visit(name) for each name in turn. The names lie where they were
  // first read, in no order: those a few steps ahead are prefetched, so
  // that the visits do not wait on each in turn.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (i + kPrefetchDistance < names_.size()) prefetch(names_[i + kPrefetchDistance]);
      visit(nameOf(names_[i]));
    }
  }

 private:
  std::span<const StoredName> names_;
};

// Told of sorted names a piece at a time, in order, each piece as soon as
// its names are in their final places: so that work on the first names can
// overlap the sorting of the rest.
class SortedPieces {
 public:
  // The names of `piece` follow those of the pieces before it, and stay
  // where they are until the sort returns.
  virtual void take(const NameRun& piece) = 0;

 protected:
  ~SortedPieces() = default;
};

// The names, ascending by NameLess; `names` is emptied and its memory given
// back first, so that the two never both hold every name. Rather than
// comparing whole names, it sorts small keys held side by side (a name's
// next folded bytes and how it goes on, in one number: sort_key.h) by radix
// passes, a byte per pass in place and up to eleven bits per pass where a
// range is copied to and fro. It skips the bytes that all names of a range
// share, and looks further into a name only among those that tie, so that
// each name's bytes are fetched once per key instead of once per
// comparison. A key holds seven bytes, or more where the names of a range
// differ in few bits of each. Equivalent names end up next to each other,
// in no particular order. Tells `pieces`, if given, of every name, in
// order, once.
StoredNames sortedNames(ChunkedVector<StoredName>& names, SortedPieces* pieces = nullptr);

}  // namespace sorvadel
