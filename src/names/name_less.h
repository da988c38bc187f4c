#pragma once

#include <cstdint>
#include <string_view>

namespace sorvadel {

// The one order of room names: the letters A to Z compare as a to z, every
// other byte (0x80 and up included) as its unsigned value, and a proper prefix
// comes before the longer name. Folding is a fixed range test, never a locale.
//
// The folding rule is foldWord in folded_words.h, which folds eight bytes at
// once; every function below, and the set, the index and the sort through
// them, folds with it and nothing else.

// Negative, zero or positive as `a` sorts before, equivalent to, or after `b`.
int compareNames(std::string_view a, std::string_view b);

// True when the names have the same length and are equal after folding.
bool equivalentNames(std::string_view a, std::string_view b);

// A hash that agrees with equivalentNames: equivalent names hash alike.
std::uint64_t hashName(std::string_view name);

struct NameLess {
  bool operator()(std::string_view a, std::string_view b) const { return compareNames(a, b) < 0; }
};

}  // namespace sorvadel
