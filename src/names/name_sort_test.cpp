#include "names/name_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <new>
#include <ostream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "names/name_less.h"

namespace sorvadel {
namespace {

using namespace std::string_literals;

// Each piece as it was told, as its names stood then.
class RecordedPieces final : public SortedPieces {
 public:
  void take(const NameRun& piece) override {
    EXPECT_NE(piece.size(), 0u) << "no piece is empty";
    std::vector<const char*>& told = pieces.emplace_back();
    piece.forEach([&told](std::string_view name) { told.push_back(name.data()); });
  }
  // Where each name's bytes lie, which tells one stored name from another.
  std::vector<std::vector<const char*>> pieces;
};

// The names as sortedNames returns them, stored in `arena`. The pieces told
// on the way, one after another, must be that list: each name told once,
// in its final place when told. Their count goes to `pieceCount`.
std::vector<std::string_view> sorted(const std::vector<std::string>& input, NameArena& arena,
                                     std::size_t* pieceCount = nullptr) {
  ChunkedVector<StoredName> stored;
  for (const std::string& name : input) stored.push_back(arena.store(name));
  RecordedPieces recorded;
  const StoredNames list = sortedNames(stored, &recorded);
  EXPECT_TRUE(stored.empty()) << "the unsorted names are given back";
  std::vector<const char*> told;
  for (const std::vector<const char*>& piece : recorded.pieces)
    told.insert(told.end(), piece.begin(), piece.end());
  std::vector<const char*> inOrder;
  for (const StoredName name : list) inOrder.push_back(nameOf(name).data());
  EXPECT_EQ(told, inOrder) << "the pieces told are the names in order";
  if (pieceCount != nullptr) *pieceCount = recorded.pieces.size();
  std::vector<std::string_view> names;
  for (const StoredName name : list) names.push_back(nameOf(name));
  return names;
}

// Sorted like std::sort under NameLess would: the same names, in an order
// where no name sorts before the one ahead of it.
void expectSortedLikeNameLess(std::vector<std::string> input, std::size_t* pieceCount = nullptr) {
  NameArena arena;
  const std::vector<std::string_view> names = sorted(input, arena, pieceCount);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), NameLess()));
  std::vector<std::string> output(names.begin(), names.end());
  std::sort(output.begin(), output.end());
  std::sort(input.begin(), input.end());
  EXPECT_EQ(output, input) << "the same names come out";
}

TEST(NameSortTest, OrdersTiesBeyondTheFirstChunk) {
  expectSortedLikeNameLess({"Request Number 20", "request number 3", "REQUEST NUMBER 100",
                            "Request Number 2", "Request Number", "Request Numbe", "",
                            "Request Number 20 and more", "request number 20 AND MORE!",
                            "Request Number 2\0"s, "Request Number 2\0\0"s, "_", "{", "Zeta"});
}

TEST(NameSortTest, ShorterNameEndingInNulBytesComesFirst) {
  std::vector<std::string> input{"ab\0\0\0\0\0\0\0"s, "ab"s, "ab\0\0\0\0\0\0"s, "ab\0"s};
  NameArena arena;
  const std::vector<std::string_view> names = sorted(input, arena);
  ASSERT_EQ(names.size(), 4u);
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1].size(), names[i].size());
}

TEST(NameSortTest, MatchesNameLessOnRandomNames) {
  std::mt19937 random(5);
  const std::string alphabet = "aAbB \0\x80\xFFzZ_"s;
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> input;
    const std::string stem(random() % 30, 'q');
    for (int i = 0; i < 200; ++i) {
      std::string name = stem.substr(0, random() % (stem.size() + 1));
      for (std::size_t n = random() % 20; n > 0; --n)
        name.push_back(alphabet[random() % alphabet.size()]);
      input.push_back(name);
      if (random() % 4 == 0) input.push_back(name);  // equivalent names too
    }
    expectSortedLikeNameLess(input);
  }
}

TEST(NameSortTest, ManyNamesWithSharedPrefixes) {
  std::mt19937 random(9);
  std::vector<std::string> input;
  for (int i = 0; i < 50000; ++i) {
    std::string name =
        "Music " + std::to_string(random() % 30000) + (random() % 2 ? " Talk" : " TALK");
    if (random() % 3 == 0) name += std::string(random() % 3, '\0');
    input.push_back(name);
  }
  expectSortedLikeNameLess(input);
}

// Past the first byte, each letter's names share four bytes the names of
// other letters do not, then differ: a pass must go straight to where they
// differ, neither stopping short nor past it.
TEST(NameSortTest, BytesThatOnlySomeNamesShareAreSkippedForThem) {
  std::vector<std::string> input;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const std::string shared = letter < 'n' ? "-Ab-" : "+zY+";
    for (int number = 99; number >= 0; --number) {
      input.push_back(letter + shared + std::to_string(number / 10) + std::to_string(number % 10));
    }
  }
  expectSortedLikeNameLess(input);
}

// Long names alike but for one byte, in each of the words a shared beginning
// is compared by, and in the last: nothing is taken as shared past the byte
// where one of them differs, whichever word holds it.
TEST(NameSortTest, NamesAlikeButForOneByteShareNothingFromThatByteOn) {
  const std::string alike(29, 'k');
  for (const std::size_t differing : {0, 7, 8, 15, 16, 28}) {
    SCOPED_TRACE(differing);
    std::vector<std::string> input;
    for (const char byte : {'m', 'A', 'z', 'B', 'k'}) {
      std::string name = alike;
      name[differing] = byte;
      input.push_back(name);
    }
    expectSortedLikeNameLess(input);
  }
}

// Thousands of names that differ in one to four bytes, in five bits of each:
// ranges sorted by one, two or three passes, odd and even counts, each
// copying the keys the other way.
TEST(NameSortTest, NamesThatDifferInFewBytesComeOutInOrderHoweverManyPassesTheyTake) {
  for (const int varying : {1, 2, 3, 4}) {
    std::vector<std::string> input;
    std::mt19937 random(static_cast<unsigned>(varying));
    for (int i = 0; i < 6000; ++i) {
      std::string name = "Room ";
      for (int byte = 0; byte < varying; ++byte) {
        name.push_back(static_cast<char>((random() % 2 ? 'a' : 'A') + random() % 16));
      }
      input.push_back(name);
    }
    expectSortedLikeNameLess(input);
  }
}

// Thousands of names of a shared prefix and digits fit keys packed to four
// bits a digit. A name that does not fit, longer or of another byte, among
// them must still come out in its place, whatever keys the range then takes,
// and so must one that does not share the whole prefix: whether or not it is
// among the few names looked at first to choose the keys. Of 9,001 names,
// the one at index 4,500 is one of those, the one at 4,501 is not. Of
// 70,001 and 81,921, so many that their keys are made in pieces of 16,384
// side by side, it lies in the first piece, the last, or alone at the head
// of the last: what each piece finds counts, whichever piece is done last.
TEST(NameSortTest, NamesOfDigitsAfterASharedPrefixComeOutInOrder) {
  const std::string odd[] = {"",
                             "Official Discussions 00000000000000000000000042",
                             "Official Discussions 12x4",
                             "Official Discussions 1\0"s,
                             "Official Discussions 9999999999",
                             "official discussions 5",
                             "Official Discussions",
                             "Official Discussionz 5",
                             "Off"};
  struct Case {
    int names;
    std::size_t place;
  };
  for (const Case c : {Case{9000, 4500}, Case{9000, 4501}, Case{70000, 100}, Case{70000, 69990},
                       Case{81920, 81920}}) {
    for (const std::string& extra : odd) {
      SCOPED_TRACE(extra + " at " + std::to_string(c.place) + " of " + std::to_string(c.names));
      std::mt19937 random(21);
      std::vector<std::string> input;
      for (int i = 0; i < c.names; ++i) {
        std::string name = random() % 2 ? "Official Discussions " : "OFFICIAL discussions ";
        for (std::size_t n = 4 + random() % 7; n > 0; --n)
          name += static_cast<char>('0' + random() % 10);
        input.push_back(name);
      }
      if (!extra.empty()) input.insert(input.begin() + c.place, extra);
      expectSortedLikeNameLess(input);
    }
  }
}

TEST(NameSortTest, VeryLongSharedPrefixesNeedNoDeepRecursion) {
  const std::string prefix(1 << 20, 'p');
  expectSortedLikeNameLess({prefix + "b", prefix + "A", prefix, prefix + "a"});
}

// Hundreds of thousands of names, more than the sort copies to and fro in
// one go, many of which tie for more than one key and some equivalent, come
// out in many pieces.
TEST(NameSortTest, TellsTheNamesInPiecesAsTheyFallIntoPlace) {
  std::mt19937 random(8);
  std::vector<std::string> input;
  for (int i = 0; i < 300000; ++i) {
    std::string name(1, static_cast<char>((random() % 2 ? 'a' : 'A') + random() % 26));
    name += random() % 3 ? " shared beginning of many names " : " room ";
    for (int n = 0; n < 3; ++n)
      name += static_cast<char>((random() % 2 ? 'a' : 'A') + random() % 6);
    name += std::string(random() % 12, '-') + std::to_string(random() % 50);
    input.push_back(name);
  }
  std::size_t pieces = 0;
  expectSortedLikeNameLess(input, &pieces);
  EXPECT_GT(pieces, 10u);
}

// More names than a scratch area holds have their buckets sorted on the
// helpers' threads too and placed in order: a bucket of one byte value
// larger than the area, keys that share their top bytes, and names all
// equivalent to a few, whose keys tie in ranges larger than the area.
TEST(NameSortTest, MoreNamesThanTheSortCopiesInOneGoComeOutInOrderHoweverTheirBucketsFall) {
  const auto digits = [](std::mt19937& random, int count) {
    std::string text;
    for (int n = 0; n < count; ++n) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  struct Case {
    const char* shape;
    std::string (*name)(std::mt19937&, int i, decltype(digits)&);
  };
  const Case cases[] = {
      {"one leading letter in 19 of 20 names",
       [](std::mt19937& random, int i, decltype(digits)& digitsOf) {
         return std::string(i % 20 ? "M" : "k") + "eeting " + digitsOf(random, 6);
       }},
      {"digits after a shared beginning, packed",
       [](std::mt19937& random, int, decltype(digits)& digitsOf) {
         return (random() % 2 ? "Official Discussions " : "OFFICIAL discussions ") +
                digitsOf(random, 4 + random() % 4);
       }},
      {"spellings of three names",
       [](std::mt19937& random, int i, decltype(digits)&) {
         std::string name = i % 3 == 0 ? "lobby" : i % 3 == 1 ? "lobby two" : "lobby three";
         for (char& c : name) {
           if (random() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         }
         return name;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    std::mt19937 random(5);
    std::vector<std::string> input;
    for (int i = 0; i < 300000; ++i) input.push_back(c.name(random, i, digits));
    std::size_t pieces = 0;
    expectSortedLikeNameLess(input, &pieces);
    EXPECT_GT(pieces, 1u);
  }
}

// Whatever a piece's taker throws ends the sort with it, once the pieces
// under way on other threads are done, and no piece is told after it: on
// more names than a scratch area holds (262,144), whose buckets the
// helpers sort beside the writing, and on fewer, sorted in one go on the
// caller's thread and told as one piece.
struct TakerFaultCase {
  const char* label;
  int names;
  int throwingPiece;  // counting from 1
  void (*raise)();
  const std::type_info* thrown;
};

void PrintTo(const TakerFaultCase& c, std::ostream* os) {
  *os << c.label;
}

class NameSortTakerFaultTest : public ::testing::TestWithParam<TakerFaultCase> {};

TEST_P(NameSortTakerFaultTest, WhatThePiecesTakerThrowsEndsTheSort) {
  const TakerFaultCase& c = GetParam();
  class Refusing final : public SortedPieces {
   public:
    explicit Refusing(const TakerFaultCase& row) : c_(row) {}
    void take(const NameRun&) override {
      if (++taken == c_.throwingPiece) c_.raise();
    }
    int taken = 0;

   private:
    const TakerFaultCase& c_;
  };
  NameArena arena;
  ChunkedVector<StoredName> stored;
  for (int i = 0; i < c.names; ++i) stored.push_back(arena.store("Room " + std::to_string(i)));
  Refusing refusing(c);
  try {
    sortedNames(stored, &refusing);
    ADD_FAILURE() << "the sort returned";
  } catch (const std::exception& e) {
    EXPECT_TRUE(typeid(e) == *c.thrown) << "caught " << typeid(e).name() << ": " << e.what();
  }
  EXPECT_EQ(refusing.taken, c.throwingPiece) << "no piece is told after the one that threw";
}

[[noreturn]] void refuse() {
  throw std::runtime_error("refused");
}
[[noreturn]] void runOutOfMemory() {
  throw std::bad_alloc();
}

INSTANTIATE_TEST_SUITE_P(
    Takers, NameSortTakerFaultTest,
    ::testing::Values(TakerFaultCase{"refused_on_the_second_piece", 300000, 2, refuse,
                                     &typeid(std::runtime_error)},
                      TakerFaultCase{"out_of_memory_on_the_second_piece", 300000, 2, runOutOfMemory,
                                     &typeid(std::bad_alloc)},
                      TakerFaultCase{"out_of_memory_on_the_third_piece", 300000, 3, runOutOfMemory,
                                     &typeid(std::bad_alloc)},
                      TakerFaultCase{"out_of_memory_on_the_only_piece_of_fewer_names", 200000, 1,
                                     runOutOfMemory, &typeid(std::bad_alloc)}),
    [](const ::testing::TestParamInfo<TakerFaultCase>& info) { return info.param.label; });

TEST(NameSortTest, NoNamesTellNoPiece) {
  std::size_t pieces = 1;
  expectSortedLikeNameLess({}, &pieces);
  EXPECT_EQ(pieces, 0u);
}

}  // namespace
}  // namespace sorvadel
