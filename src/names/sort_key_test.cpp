#include "names/sort_key.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "names/folded_words.h"
#include "names/name_less.h"

namespace sorvadel {
namespace {

using namespace std::string_literals;

SortKeyLayout surveyedLayout(const std::vector<std::string>& names, std::size_t offset) {
  SortKeyLayout::Survey survey;
  for (const std::string& name : names) survey.add(name, offset);
  return survey.layout();
}

// Whether the folded bytes of the names from `offset` on agree in the
// first `count`.
bool agreeIn(std::string_view a, std::string_view b, std::size_t offset, std::size_t count) {
  for (std::size_t at = 0; at < count; at += 8) {
    const std::uint64_t differing = foldedWord(a, offset + at) ^ foldedWord(b, offset + at);
    const std::size_t bytes = std::min<std::size_t>(8, count - at);
    if ((differing >> (64 - 8 * bytes)) != 0) return false;
  }
  return true;
}

// The keys of every two names order as the names do from the offset on,
// and tie only where both go on past the key's bytes and agree in them.
void expectKeysOrderLikeNames(const std::vector<std::string>& names, std::size_t offset,
                              const SortKeyLayout& layout) {
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      const std::uint64_t keyA = layout.keyOf(a, offset);
      const std::uint64_t keyB = layout.keyOf(b, offset);
      const int order = compareNames(std::string_view(a).substr(std::min(offset, a.size())),
                                     std::string_view(b).substr(std::min(offset, b.size())));
      if (keyA < keyB) {
        EXPECT_LT(order, 0) << '"' << a << "\" before \"" << b << '"';
      } else if (keyA > keyB) {
        EXPECT_GT(order, 0) << '"' << a << "\" after \"" << b << '"';
      } else if (order != 0) {
        EXPECT_TRUE(layout.continuesPast(keyA) && agreeIn(a, b, offset, layout.bytes()))
            << '"' << a << "\" and \"" << b << "\" tie";
      }
    }
  }
}

struct LayoutCase {
  const char* what;
  std::vector<std::string> names;
  std::size_t offset;
  std::size_t bytes;  // the layout's
};

TEST(SortKeyTest, SurveyedKeysOrderLikeTheirNames) {
  const LayoutCase cases[] = {
      {"digits of any length, their low four bits each",
       {"Room 0000007919", "Room 15838", "ROOM 0000023757", "room 000000", "Room 99999999",
        "Room 0", "Room 1234567890", "Room 12345678901", "Room 8"},
       5,
       10},
      {"letters in either case, and names ending where others go on",
       {"Abc", "abd", "ABCDEFGHIJ", "abcdefghij", "abcdefgh", "zz", "Z", "mnopqrstu", "MNOPQRSTUV"},
       0,
       10},
      {"a name that ends where the other has a byte of all its low bits clear",
       {"ab", "ab0", "ab00", "ab1", "ab01", "a0", "a"},
       0,
       7},
      {"NUL bytes, and names that end before them",
       {"Talk\0"s, "Talk"s, "Talk\0\0"s, "Talk\x01"s, "Talk\x01\0"s, "Tal"s},
       0,
       7},
      {"bytes of every value: seven bytes whole",
       {"\x80\xFF"s, "\x7F\x01"s, "@`[{"s, "AZaz"s, "\x01\x02\x03\x04\x05\x06\x07\x08"s},
       0,
       7},
      {"digits after a byte all names share",
       {"x1-1234567", "x2-7654321", "x9-0000000", "x0-9999999", "x5-5555"},
       0,
       10},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    const SortKeyLayout layout = surveyedLayout(c.names, c.offset);
    EXPECT_EQ(layout.bytes(), c.bytes);
    expectKeysOrderLikeNames(c.names, c.offset, layout);
  }
}

TEST(SortKeyTest, PlainKeysOrderNamesOfAnyBytes) {
  std::mt19937 random(3);
  const std::string alphabet = "aAzZ09 \0\x01\x80\xFF@`[{"s;
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i) {
    std::string name;
    for (std::size_t n = random() % 12; n > 0; --n) name += alphabet[random() % alphabet.size()];
    names.push_back(name);
  }
  for (const std::size_t offset : {0u, 2u, 9u}) {
    expectKeysOrderLikeNames(names, offset, SortKeyLayout::plain());
  }
}

// Random names of few byte values at each place, the way names of words
// and numbers are: a layout packed or plain, whichever the survey makes.
TEST(SortKeyTest, SurveyedKeysOrderRandomNamesOfFewValues) {
  std::mt19937 random(11);
  const std::string alphabets[] = {"0123456789", "aAbBcC", "0123456789 aZ", "01"};
  for (int round = 0; round < 40; ++round) {
    const std::string& alphabet = alphabets[round % 4];
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
      std::string name = "Hall ";
      for (std::size_t n = random() % 20; n > 0; --n) name += alphabet[random() % alphabet.size()];
      names.push_back(name);
    }
    const std::size_t offset = round % 7;
    expectKeysOrderLikeNames(names, offset, surveyedLayout(names, offset));
  }
}

// Past the last byte in which names differ, a key ends: the one name that
// goes on past it is told by its length, and marked as going on.
TEST(SortKeyTest, KeysGoOnPastTheirBytesOnlyForNamesThatDo) {
  const std::vector<std::string> names{"1234567890", "923456789012", "52345678", "1234567891"};
  const SortKeyLayout layout = surveyedLayout(names, 0);
  ASSERT_EQ(layout.bytes(), 10u);
  for (const std::string& name : names) {
    EXPECT_EQ(layout.continuesPast(layout.keyOf(name, 0)), name.size() > 10) << name;
  }
  const SortKeyLayout plain = SortKeyLayout::plain();
  EXPECT_TRUE(plain.continuesPast(plain.keyOf("12345678", 0)));
  EXPECT_FALSE(plain.continuesPast(plain.keyOf("1234567", 0)));
}

// A layout made from some names does for more of them where it holds them
// whole and keeps every bit in which they differ; its keys then order them
// all, as a layout made from them all would.
TEST(SortKeyTest, ALayoutFitsTheNamesItHoldsWhole) {
  const std::vector<std::string> sample{"Room 1234567890", "ROOM 0987654321", "room 5555555555"};
  struct FitCase {
    const char* what;
    std::vector<std::string> more;
    bool fits;
  };
  const FitCase cases[] = {
      {"more names of digits, or shorter", {"Room 0000000000", "Room 42", "Room "}, true},
      {"bytes apart from digits only in the digits' bits", {"Room 12345:;<=>"}, true},
      {"a name longer than the layout holds", {"Room 12345678901"}, false},
      {"letters, apart from digits in bits above theirs", {"Room 12345abcde"}, false},
      {"a byte apart in its top bit",
       {"Room 1234567\xB9"
        "0"s},
       false},
  };
  const SortKeyLayout layout = surveyedLayout(sample, 5);
  ASSERT_EQ(layout.bytes(), 10u);
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names = sample;
    names.insert(names.end(), c.more.begin(), c.more.end());
    SortKeyLayout::Survey survey;
    for (const std::string& name : names) survey.add(name, 5);
    EXPECT_EQ(survey.fits(layout), c.fits);
    if (c.fits) expectKeysOrderLikeNames(names, 5, layout);
    // Surveyed in two parts, each taken into the other, it is the same.
    SortKeyLayout::Survey ofSample, ofMore;
    for (const std::string& name : sample) ofSample.add(name, 5);
    for (const std::string& name : c.more) ofMore.add(name, 5);
    for (auto [into, from] : {std::pair{ofSample, ofMore}, std::pair{ofMore, ofSample}}) {
      into.add(from);
      EXPECT_EQ(into.fits(layout), c.fits) << "surveyed in two parts";
      EXPECT_EQ(into.layout(), survey.layout());
      EXPECT_EQ(into.longestRest(), survey.longestRest());
    }
  }
  SortKeyLayout::Survey all;
  for (const std::string& name : sample) all.add(name, 5);
  EXPECT_TRUE(all.fits(layout)) << "a layout fits the names it was made from";
  EXPECT_FALSE(all.fits(SortKeyLayout::plain())) << "seven bytes hold none of them whole";
}

}  // namespace
}  // namespace sorvadel
