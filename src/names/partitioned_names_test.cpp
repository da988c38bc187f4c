#include "names/partitioned_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/set_members.h"

namespace sorvadel {
namespace {

using testing::members;

struct Sizes final : PartitionedNames::Watcher {
  void inserted(std::span<const std::uint8_t> added, std::size_t size) override {
    for (const std::uint8_t grown : added) after.push_back(size += grown);
  }
  std::vector<std::size_t> after;
};

// Lines ended by LF, each a name unless it is empty; notes a line "#".
class Lines final : public NameSplitter {
 public:
  bool split(std::string_view bytes, std::vector<std::string_view>& names, std::string&,
             bool note) const override {
    names.clear();
    bool noted = false;
    while (!bytes.empty()) {
      const std::size_t end = std::min(bytes.find('\n'), bytes.size());
      if (end > 0) names.push_back(bytes.substr(0, end));
      noted = noted || (note && bytes.substr(0, end) == "#");
      bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return noted;
  }
};

// Hands out `names` as lines, in pieces of whole lines of varying sizes.
NameSet fillInPieces(PartitionedNames& parts, const std::vector<std::string>& names) {
  std::size_t next = 0;
  for (std::size_t piece = 0; next < names.size(); ++piece) {
    std::string bytes;
    for (std::size_t lines = 1 + piece % 5000; lines > 0 && next < names.size(); --lines) {
      bytes.append(names[next++]);
      bytes.push_back('\n');
    }
    std::vector<char>& memory = parts.nextPiece();
    if (memory.size() < bytes.size()) memory.resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), memory.begin());
    parts.handOut(bytes.size());
  }
  return parts.finish();
}

// A file's worth of names: repeats in other cases, names that are held
// back, empty ones, long ones, and a few that make their piece a large one;
// enough to go round the pieces several times and past the sample that
// sizes the parts.
std::vector<std::string> fileOfNames() {
  std::mt19937_64 random(7);
  std::vector<std::string> names;
  for (int i = 0; i < 150000; ++i) {
    std::string name;
    if (i % 25013 == 0) {
      // A piece larger than kLargePiece, of this and many short lines.
      name = std::string(PartitionedNames::kLargePiece + random() % 3, 'y');
    } else if (i % 997 == 0) {
      name = std::string(70000 + random() % 3, 'x');
    } else if (i % 7 == 0) {
      name = "Gone " + std::to_string(random() % 400);
    } else if (i % 101 != 0) {
      name = "Room " + std::to_string(random() % 60000);
    }
    for (char& c : name) {
      if (random() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    names.push_back(std::move(name));
  }
  return names;
}

NameSet excludedSet() {
  NameSet excluded;
  for (int i = 0; i < 300; ++i) excluded.insert("gone " + std::to_string(i));
  return excluded;
}

// Parts, and helpers beside the caller.
class PartitionedNamesTest : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {
};

// Whatever the number of parts, the sizes told and the set given back are
// those of one set filled name after name.
TEST_P(PartitionedNamesTest, GivesWhatOneSetGives) {
  const std::vector<std::string> names = fileOfNames();
  const NameSet excluded = excludedSet();
  NameSet one = NameSet::excluding(excluded);
  std::vector<std::size_t> oneSizes;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    one.insert(name);
    oneSizes.push_back(one.size());
  }

  Sizes sizes;
  const Lines lines;
  const auto [partCount, helpers] = GetParam();
  PartitionedNames parts(NameSet::excluding(excluded), partCount, helpers, lines, sizes,
                         [](std::size_t distinct, std::size_t) { return distinct * 2; });
  NameSet joined = fillInPieces(parts, names);
  EXPECT_EQ(sizes.after, oneSizes);
  EXPECT_EQ(joined.size(), one.size());
  EXPECT_TRUE(joined.contains("gone 1") == one.contains("gone 1"));
  EXPECT_EQ(members(std::move(joined).withoutExcluded()),
            members(std::move(one).withoutExcluded()));
}

INSTANTIATE_TEST_SUITE_P(PartsAndHelpers, PartitionedNamesTest,
                         ::testing::Combine(::testing::Values<std::size_t>(1, 2, 3, 8),
                                            ::testing::Values<std::size_t>(0, 1, 2, 5, 8)));

TEST(PartitionedNamesTest, GivesBackAnEmptySetForNoNames) {
  Sizes sizes;
  const Lines lines;
  PartitionedNames parts(NameSet(), 4, 2, lines, sizes);
  NameSet joined = parts.finish();
  EXPECT_EQ(joined.size(), 0u);
  EXPECT_TRUE(sizes.after.empty());
  EXPECT_FALSE(parts.noted());
}

TEST(PartitionedNamesTest, TellsWhetherAPieceWasNoted) {
  for (const bool noted : {false, true}) {
    Sizes sizes;
    const Lines lines;
    PartitionedNames parts(NameSet(), 3, 3, lines, sizes);
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) names.push_back(noted && i == 15000 ? "#" : "Lobby");
    fillInPieces(parts, names);
    EXPECT_EQ(parts.noted(), noted);
  }
}

// A piece far larger than the rest, a long line's, is done with and its
// memory given back before the next is filled: however slowly the names go
// in, the pieces hold no more than one such line at a time, not one in each
// place of the ring.
TEST(PartitionedNamesTest, HoldsOneLargePieceAtATime) {
  const std::string longName(4 << 20, 'L');
  for (const std::size_t helpers : {0, 2}) {
    Sizes sizes;
    const Lines lines;
    PartitionedNames parts(NameSet(), 2, helpers, lines, sizes);
    std::vector<const std::vector<char>*> ring;
    std::size_t mostHeld = 0;
    for (std::size_t piece = 0; piece < 3 * PartitionedNames::kPiecesOut; ++piece) {
      const std::string bytes = (piece % 2 ? longName : "Room " + std::to_string(piece)) + "\n";
      std::vector<char>& memory = parts.nextPiece();
      if (memory.size() < bytes.size()) memory.resize(bytes.size());
      std::copy(bytes.begin(), bytes.end(), memory.begin());
      if (std::find(ring.begin(), ring.end(), &memory) == ring.end()) ring.push_back(&memory);
      std::size_t held = 0;
      for (const std::vector<char>* place : ring) held += place->capacity();
      mostHeld = std::max(mostHeld, held);
      parts.handOut(bytes.size());
    }
    NameSet joined = parts.finish();
    EXPECT_EQ(joined.size(), 3 * PartitionedNames::kPiecesOut / 2 + 1) << helpers << " helpers";
    EXPECT_LT(mostHeld, 2 * longName.size()) << helpers << " helpers";
  }
}

// Left before its end, it ends its helpers and gives nothing back.
TEST(PartitionedNamesTest, CanBeLeftHalfFilled) {
  Sizes sizes;
  const Lines lines;
  {
    PartitionedNames parts(NameSet(), 3, 3, lines, sizes);
    for (int piece = 0; piece < 100; ++piece) {
      const std::string bytes = "Room " + std::to_string(piece) + "\n";
      std::vector<char>& memory = parts.nextPiece();
      if (memory.size() < bytes.size()) memory.resize(bytes.size());
      std::copy(bytes.begin(), bytes.end(), memory.begin());
      parts.handOut(bytes.size());
    }
  }
  EXPECT_LE(sizes.after.size(), 100u);
  for (std::size_t i = 0; i < sizes.after.size(); ++i) EXPECT_EQ(sizes.after[i], i + 1);
}

}  // namespace
}  // namespace sorvadel
