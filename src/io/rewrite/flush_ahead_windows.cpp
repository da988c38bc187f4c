#include "io/rewrite/flush_ahead.h"

namespace sorvadel {

// The flush that ends the writing flushes it all.
struct FlushAhead::Thread {};

FlushAhead::FlushAhead(FileSystem& fileSystem, int fd, std::uint64_t stretch)
    : fileSystem_(fileSystem), fd_(fd), stretch_(stretch), nextStretchEnd_(stretch) {}

FlushAhead::~FlushAhead() = default;

void FlushAhead::wrote(std::uint64_t bytes) {
  written_ += bytes;
}

bool FlushAhead::stop() {
  return true;
}

}  // namespace sorvadel
