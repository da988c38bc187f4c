#include "formats/text_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace sorvadel {
namespace {

// A forecast that has seen its sample of lines, each `length` bytes before
// its CR LF, in a file of `fileBytes` bytes.
LineForecast sampled(std::uint64_t fileBytes, std::size_t length) {
  LineForecast forecast(true, fileBytes);
  const std::string line(length, 'x');
  while (!forecast.ready()) forecast.take(line);
  return forecast;
}

struct LinesCase {
  const char* label;
  std::uint64_t fileBytes;
  std::size_t length;
  std::size_t lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) {
  *os << c.label;
}

class LineForecastTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LineForecastTest, ForeseesTheLinesOfTheFile) {
  const LinesCase& c = GetParam();
  EXPECT_EQ(sampled(c.fileBytes, c.length).lines(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LineForecastTest,
    ::testing::Values(LinesCase{"lines_alike", 30 * 100000, 28, 100000},
                      LinesCase{"less_than_two_samples", 30 * 7782, 28, 7782},
                      // A sixteenth of the file at the most, whatever the first lines.
                      LinesCase{"short_first_lines", 4 << 20, 1, (4 << 20) / 16},
                      LinesCase{"past_the_most", 300u << 20, 30, 3 << 19}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return info.param.label; });

TEST(LineForecastTest, FileOfUnknownSizeIsNeverForeseen) {
  LineForecast forecast(false, 0);
  for (int i = 0; i < 10000; ++i) EXPECT_FALSE(forecast.take("Lobby"));
  EXPECT_FALSE(forecast.ready());
}

struct DistinctCase {
  const char* label;
  // Each line is a name never seen before with this chance, in percent, or
  // else a name seen before, drawn at random: new names at one rate.
  unsigned newPercent;
  // Otherwise, when the chance is 0: the lines are drawn at random from this
  // many names, a fixed stock.
  std::uint32_t names;
};

void PrintTo(const DistinctCase& c, std::ostream* os) {
  *os << c.label;
}

class DistinctForecastTest : public ::testing::TestWithParam<DistinctCase> {};

// Draws a million lines, one name each, and holds the forecast against the
// distinct names the whole file turns out to hold.
TEST_P(DistinctForecastTest, ForeseesEnoughRoomAndLittleMore) {
  constexpr std::size_t kLines = 1000000;
  const DistinctCase& c = GetParam();
  // Lines of 14 bytes and their CR LF: a million lines foreseen.
  const LineForecast forecast = sampled(16 * kLines, 14);
  ASSERT_EQ(forecast.lines(), kLines);
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> draw(0, c.names == 0 ? 0 : c.names - 1);
  std::uniform_int_distribution<unsigned> percent(0, 99);
  std::vector<bool> seen(c.names);
  std::size_t distinct = 0;
  std::size_t beforeLate = 0;
  std::size_t foreseen = 0;
  for (std::size_t line = 1; line <= kLines; ++line) {
    if (c.newPercent > 0) {
      // A repeat changes nothing that is counted.
      if (line == 1 || percent(random) < c.newPercent) ++distinct;
    } else if (const std::uint32_t name = draw(random); !seen[name]) {
      seen[name] = true;
      ++distinct;
    }
    if (line == LineForecast::kNamesSampled - LineForecast::kLateNames) beforeLate = distinct;
    if (line == LineForecast::kNamesSampled) {
      foreseen = forecast.distinctNames(distinct, distinct - beforeLate);
    }
  }
  EXPECT_GE(foreseen, distinct);
  EXPECT_LE(foreseen, std::min<std::size_t>(kLines, distinct * 13 / 10));
}

INSTANTIATE_TEST_SUITE_P(Files, DistinctForecastTest,
                         ::testing::Values(DistinctCase{"few_names", 0, 1000},
                                           DistinctCase{"one_line_in_ten", 0, 95000},
                                           DistinctCase{"most_lines_distinct", 0, 800000},
                                           DistinctCase{"nearly_all_distinct", 0, 50000000},
                                           DistinctCase{"new_names_one_in_ten", 10, 0},
                                           DistinctCase{"new_names_three_in_five", 60, 0},
                                           DistinctCase{"new_names_one_in_three", 32, 0}),
                         [](const ::testing::TestParamInfo<DistinctCase>& info) {
                           return info.param.label;
                         });

TEST(DistinctForecastTest, SmallFileIsForeseenAtItsLines) {
  const LineForecast forecast = sampled(16 * 50000, 14);
  EXPECT_EQ(forecast.distinctNames(20000, 5000), forecast.lines());
}

}  // namespace
}  // namespace sorvadel
