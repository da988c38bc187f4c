#include "base/copy_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvadel {
namespace {

// Every count up to past the widest inline copy, at every alignment of a
// word: exactly the bytes asked for arrive, and none around them changes.
TEST(CopyBytesTest, CopiesExactlyTheBytesAskedForAndNoneAroundThem) {
  std::string source(128, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('A' + i % 50);
  for (std::size_t count = 0; count <= 70; ++count) {
    for (std::size_t at = 0; at < 8; ++at) {
      std::string target(128, '.');
      copyBytes(target.data() + 16 + at, source.data() + at, count);
      const std::string expected =
          std::string(16 + at, '.') + source.substr(at, count) + std::string(112 - at - count, '.');
      ASSERT_EQ(target, expected) << count << " bytes at " << at;
    }
  }
}

}  // namespace
}  // namespace sorvadel
