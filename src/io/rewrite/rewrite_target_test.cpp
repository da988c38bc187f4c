/*
 * Checks the temporary name built beside a file against exact expected strings, running one
 * parameterized test over a table of names and byte limits.
 */
#include "io/rewrite/rewrite_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace sorvadel {
namespace {

// The label serves twice: as the test's name suffix and as the printed form of the case.
struct NameCase {
  const char* label;
  std::string name;
  std::size_t limit;
  std::string temporary;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label;
}

class TemporaryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TemporaryNameTest, FitsTheFolder) {
  const NameCase& c = GetParam();
  const std::string temporary = temporaryNameFor(c.name, "Ab12yZ", c.limit);
  EXPECT_EQ(temporary, c.temporary);
  // The fixed parts take 1 + 10 + 6 = 17 bytes and are never cut, so a smaller limit is exceeded.
  EXPECT_LE(temporary.size(), std::max<std::size_t>(c.limit, 17));
}

// Labels must be unique and hold only letters, digits and underscores, as GoogleTest requires of
// test names.
INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryNameTest,
    ::testing::Values(NameCase{"short_name_whole", "req.abc", 255, ".req.abc.sorvadel-Ab12yZ"},
                      NameCase{"exactly_at_the_limit", std::string(238, 'r'), 255,
                               std::string(".") + std::string(238, 'r') + ".sorvadel-Ab12yZ"},
                      NameCase{"longest_name_cut", std::string(255, 'r'), 255,
                               std::string(".") + std::string(238, 'r') + ".sorvadel-Ab12yZ"},
                      // Three-byte characters: a cut at 238 bytes would fall inside the 80th.
                      NameCase{"never_inside_a_character",
                               [] {
                                 std::string name;
                                 // 85 * 3 = 255 bytes, so 255 - 17 = 238 are left for the name.
                                 for (int i = 0; i < 85; ++i) name += "\xE6\x88\xBF";
                                 return name;
                               }(),
                               255,
                               [] {
                                 std::string temporary = ".";
                                 // Byte 238 is a continuation byte, so the cut steps back to 237 =
                                 // 79 * 3.
                                 for (int i = 0; i < 79; ++i) temporary += "\xE6\x88\xBF";
                                 return temporary + ".sorvadel-Ab12yZ";
                               }()},
                      NameCase{"tiny_limit_keeps_only_the_mark", "req.abc", 10,
                               "..sorvadel-Ab12yZ"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.label; });

}  // namespace
}  // namespace sorvadel
