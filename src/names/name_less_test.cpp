#include "names/name_less.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>

#include "names/folded_words.h"

namespace sorvadel {
namespace {

using namespace std::string_literals;

// The folding rule written out a byte at a time, to check the word-at-a-time
// one that runs.
constexpr unsigned char foldedByte(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// The order written out byte by byte.
int referenceCompare(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int x = foldedByte(static_cast<unsigned char>(a[i]));
    const int y = foldedByte(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int sign(int value) {
  return (value > 0) - (value < 0);
}

struct OrderCase {
  const char* label;
  std::string a;
  std::string b;
  int expected;  // -1: a first, 0: equivalent, 1: b first
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.label;
}

class NameOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(NameOrderTest, OrdersBothWays) {
  const OrderCase& c = GetParam();
  EXPECT_EQ(sign(compareNames(c.a, c.b)), c.expected);
  EXPECT_EQ(sign(compareNames(c.b, c.a)), -c.expected);
  EXPECT_EQ(NameLess()(c.a, c.b), c.expected < 0);
  EXPECT_EQ(equivalentNames(c.a, c.b), c.expected == 0);
  if (c.expected == 0) {
    EXPECT_EQ(hashName(c.a), hashName(c.b));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, NameOrderTest,
    ::testing::Values(OrderCase{"case_is_folded", "Lobby", "LOBBY", 0},
                      OrderCase{"long_names_fold_in_every_word", "The Lobby Of Rooms",
                                "the lobby of ROOMS", 0},
                      OrderCase{"shorter_prefix_first", "lobby", "lobby ", -1},
                      OrderCase{"underscore_before_letters", "_x", "apple", -1},
                      OrderCase{"underscore_before_capitals", "_x", "Apple", -1},
                      OrderCase{"folded_not_plain_bytes", "alpha", "Zeta", -1},
                      OrderCase{"empty_first", "", "a", -1},
                      OrderCase{"empty_equals_empty", "", "", 0},
                      OrderCase{"brackets_before_letters", "[", "A", -1},
                      OrderCase{"backquote_before_letters", "`", "a", -1},
                      OrderCase{"braces_after_letters", "{", "Z", 1},
                      OrderCase{"tilde_after_letters", "~", "z", 1},
                      OrderCase{"high_bytes_after_ascii", "caf\xC3\xA9", "cafe", 1},
                      OrderCase{"high_bytes_unsigned", "a\x80", "a\x7F", 1},
                      OrderCase{"accented_case_not_folded", "\xC9t\xC9", "\xE9t\xE9", -1},
                      OrderCase{"at_sign_not_folded", "@", "`", -1},
                      OrderCase{"nul_is_a_byte", "a\0b"s, "a\0c"s, -1},
                      OrderCase{"nul_before_letters", "a\0"s, "aa", -1},
                      OrderCase{"differs_after_eight_bytes", "Chat Room 1", "chat room 2", -1},
                      OrderCase{"differs_at_byte_eight", "abcdefghZ", "ABCDEFGHa", 1}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.label; });

TEST(NameOrderTest, AgreesWithTheByteByByteOrderOnRandomNames) {
  std::mt19937 random(7);
  // Few distinct bytes, so that long shared prefixes and case variants are
  // common, with the edges of the letter ranges among them.
  const std::string alphabet = "@AZ[`az{\x80\xFF\x00 aA"s;
  for (int round = 0; round < 20000; ++round) {
    std::string a, b;
    const std::size_t length = random() % 20;
    for (std::size_t i = 0; i < length; ++i) a.push_back(alphabet[random() % alphabet.size()]);
    b = a;
    for (char& byte : b) {
      if (random() % 4 == 0) byte = alphabet[random() % alphabet.size()];
    }
    if (random() % 3 == 0) b.resize(random() % (b.size() + 1));
    ASSERT_EQ(sign(compareNames(a, b)), referenceCompare(a, b)) << a << " / " << b;
    ASSERT_EQ(equivalentNames(a, b), referenceCompare(a, b) == 0) << a << " / " << b;
    if (referenceCompare(a, b) == 0) {
      ASSERT_EQ(hashName(a), hashName(b));
    }
  }
}

// The folded word written out a byte at a time.
std::uint64_t referenceWord(std::string_view name, std::size_t offset) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t at = offset + i;
    word = word << 8 | (at < name.size() ? foldedByte(static_cast<unsigned char>(name[at])) : 0);
  }
  return word;
}

// Each name lies at the very end of a block of its own size, so that a read
// past it is a read outside the block (which the address sanitizer reports),
// and bytes past a name's end or a word's count must not leak into a result.
TEST(NameOrderTest, ReadsEachNameWithinItsBytesAtEveryLengthAndOffset) {
  std::mt19937 random(11);
  const std::string alphabet = "aZ_\x80\xFF\x00 Q"s;
  for (std::size_t length = 0; length <= 24; ++length) {
    for (int round = 0; round < 50; ++round) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
      std::unique_ptr<char[]> block(new char[length + 1]);
      std::memcpy(block.get() + 1, text.data(), length);
      const std::string_view name(block.get() + 1, length);
      for (std::size_t offset = 0; offset <= length; ++offset) {
        ASSERT_EQ(foldedWord(name, offset), referenceWord(text, offset))
            << "length " << length << " offset " << offset;
      }
      // A shorter name shares its bytes with the longer one's start.
      for (std::size_t shorter = 0; shorter <= length; ++shorter) {
        const std::string_view prefix = name.substr(0, shorter);
        ASSERT_EQ(sign(compareNames(name, prefix)), shorter == length ? 0 : 1);
        ASSERT_EQ(sign(compareNames(prefix, name)), shorter == length ? 0 : -1);
      }
      std::string other = text;
      for (char& byte : other) {
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 32);
      }
      ASSERT_TRUE(equivalentNames(name, other));
      ASSERT_EQ(hashName(name), hashName(other));
      if (length > 0) {
        other.back() = other.back() == 'Q' ? 'a' : 'Q';
        ASSERT_FALSE(equivalentNames(name, other));
        ASSERT_EQ(sign(compareNames(name, other)), referenceCompare(text, other));
      }
    }
  }
}

// Names alike but for the case bit of bytes that are no letters are
// different names, and must not all land on one hash: a file of them would
// make every insertion compare with every name before it.
TEST(NameOrderTest, NamesApartOnlyInTheCaseBitOfOtherBytesHashApart) {
  const std::string pairs[][2] = {{"@", "`"},    {"[", "{"},       {"^", "~"},
                                  {"1", "\x11"}, {"\xC9", "\xE9"}, {"\x80", "\xA0"}};
  for (const auto& pair : pairs) {
    std::set<std::uint64_t> hashes;
    for (unsigned pattern = 0; pattern < 4096; ++pattern) {
      std::string name;
      for (int at = 0; at < 12; ++at) name += pair[(pattern >> at) & 1];
      hashes.insert(hashName(name));
    }
    EXPECT_EQ(hashes.size(), 4096u) << pair[0] << " / " << pair[1];
  }
}

// Every byte value, at every place in a word.
TEST(NameOrderTest, FoldsOnlyTheLettersAToZ) {
  for (int byte = 0; byte < 256; ++byte) {
    const bool upper = byte >= 'A' && byte <= 'Z';
    for (std::size_t at = 0; at < 8; ++at) {
      std::string name(8, 'x');
      name[at] = static_cast<char>(byte);
      const std::uint64_t chunk = foldedWord(name, 0);
      EXPECT_EQ((chunk >> (56 - 8 * at)) & 0xFF, static_cast<unsigned>(upper ? byte + 32 : byte))
          << byte << " at " << at;
    }
  }
}

}  // namespace
}  // namespace sorvadel
