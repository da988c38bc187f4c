/*
 * Serves a byte view front to back in bounded pieces: seven bytes with a piece of 3 come as 3, 3,
 * 1, then 0 for the end.
 */
#include "support/memory_byte_source.h"

#include <algorithm>
#include <cstring>

namespace sorvadel::testing {

ssize_t MemoryByteSource::read(char* buffer, std::size_t size) {
  const std::size_t count = std::min({size, piece_, rest_.size()});
  if (count == 0) return 0;
  std::memcpy(buffer, rest_.data(), count);
  rest_.remove_prefix(count);
  return static_cast<ssize_t>(count);
}

}  // namespace sorvadel::testing
