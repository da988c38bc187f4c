/*
 * Checks how BufferedInput gathers bytes, peeks and stops, over a source in memory and one that
 * replays scripted read results. The scripted one counts its calls, so a test can tell whether the
 * input asked again after the end.
 */
#include "io/disk/byte_source.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_byte_source.h"

namespace sorvadel {
namespace {

using testing::MemoryByteSource;

class ScriptedSource final : public ByteSource {
 public:
  explicit ScriptedSource(std::vector<ssize_t> results) : results_(std::move(results)) {}
  // An exhausted script reads as the end, and a negative result is returned with the buffer left
  // untouched.
  ssize_t read(char* buffer, std::size_t size) override {
    ++calls;
    if (results_.empty()) return 0;
    const ssize_t result = results_.front();
    results_.erase(results_.begin());
    for (ssize_t i = 0; i < result && static_cast<std::size_t>(i) < size; ++i) buffer[i] = 'b';
    return result;
  }
  int calls = 0;

 private:
  std::vector<ssize_t> results_;
};

TEST(BufferedInputTest, ReadGathersAcrossBlocks) {
  MemoryByteSource source("abcdefghij");
  BufferedInput input(source, 3);
  char bytes[8];
  ASSERT_EQ(input.read(bytes, 8), 8u);
  EXPECT_EQ(std::string(bytes, 8), "abcdefgh");
  // Blocks of three give abc, def and ghi; eight bytes leave the i buffered.
  EXPECT_EQ(input.peek(), "i");
  EXPECT_EQ(input.read(bytes, 8), 2u);
  EXPECT_TRUE(input.peek().empty());
  EXPECT_FALSE(input.failed());
}

TEST(BufferedInputTest, EndOfInputIsNotAskedAgain) {
  ScriptedSource source({2, 0, 5});
  BufferedInput input(source, 16);
  char bytes[16];
  EXPECT_EQ(input.read(bytes, 16), 2u);
  EXPECT_EQ(input.read(bytes, 16), 0u);
  // The 2 and the 0 account for both calls; asking past the end would take the 5 and make a third.
  EXPECT_EQ(source.calls, 2);
  EXPECT_FALSE(input.failed());
}

TEST(BufferedInputTest, ReadErrorLooksLikeTheEndAndIsKept) {
  ScriptedSource source({4, -1, 4});
  BufferedInput input(source, 16);
  char bytes[16];
  EXPECT_EQ(input.read(bytes, 16), 4u);
  EXPECT_TRUE(input.failed());
  EXPECT_TRUE(input.peek().empty());
}

}  // namespace
}  // namespace sorvadel
