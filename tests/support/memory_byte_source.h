#pragma once

#include <sys/types.h>

#include <cstddef>
#include <limits>
#include <string_view>

#include "io/disk/byte_source.h"

namespace sorvadel::testing {

// Hands out the bytes it is given, which must outlive it, at most `piece` at
// a time: a small piece makes lines and records straddle a reader's blocks.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes,
                            std::size_t piece = std::numeric_limits<std::size_t>::max())
      : rest_(bytes), piece_(piece) {}
  ssize_t read(char* buffer, std::size_t size) override;

 private:
  std::string_view rest_;
  std::size_t piece_;
};

}  // namespace sorvadel::testing
