#include "names/chunked_vector.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace sorvadel {
namespace {

// Elements pushed come back in order across chunks, truncating keeps the
// first, and a vector moved from is left empty.
TEST(ChunkedVectorTest, KeepsItsElementsAcrossChunks) {
  using Vector = ChunkedVector<std::uint32_t>;
  const std::size_t count = 2 * Vector::kChunkSize + 5;
  Vector values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(static_cast<std::uint32_t>(i * 7));
  ASSERT_EQ(values.size(), count);
  for (std::size_t i = 0; i < count; i += 1009) ASSERT_EQ(values[i], i * 7);
  values.truncate(Vector::kChunkSize + 1);
  Vector moved(std::move(values));
  EXPECT_TRUE(values.empty());
  ASSERT_EQ(moved.size(), Vector::kChunkSize + 1);
  EXPECT_EQ(moved[Vector::kChunkSize], Vector::kChunkSize * 7);
  moved.push_back(1);
  EXPECT_EQ(moved[Vector::kChunkSize + 1], 1u);
}

// Dropping elements from the front moves the rest there in order, whether
// the count dropped ends within a chunk, on a chunk's edge or past the last
// element, and the vector then grows from its new end.
TEST(ChunkedVectorTest, DroppingFromTheFrontKeepsTheRestInOrder) {
  using Vector = ChunkedVector<std::uint32_t>;
  constexpr std::size_t kChunk = Vector::kChunkSize;
  struct Case {
    std::size_t size;
    std::size_t dropped;
  };
  const Case cases[] = {{0, 0},
                        {10, 0},
                        {10, 3},
                        {10, 10},
                        {10, 11},
                        {kChunk + 5, 7},
                        {kChunk + 5, kChunk},
                        {2 * kChunk + 9, kChunk + 1},
                        {2 * kChunk + 9, kChunk - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dropped << " of " << c.size);
    Vector values;
    for (std::size_t i = 0; i < c.size; ++i) values.push_back(static_cast<std::uint32_t>(i));
    values.dropFront(c.dropped);
    const std::size_t kept = c.size - std::min(c.size, c.dropped);
    ASSERT_EQ(values.size(), kept);
    for (std::size_t i = 0; i < kept; ++i) {
      ASSERT_EQ(values[i], i + c.dropped) << "element " << i;
    }
    values.push_back(42);
    EXPECT_EQ(values[kept], 42u);
  }
}

}  // namespace
}  // namespace sorvadel
