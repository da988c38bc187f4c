#pragma once

#include <sys/types.h>

#include <cstddef>

namespace sorvadel {

// Hands all `size` bytes to `write`, a call that takes what it can and says
// how much (or -1 or 0 when it can take nothing more), calling it again for
// the rest. Whether every byte was taken.
template <typename Write>
bool writeAll(const char* bytes, std::size_t size, Write&& write) {
  while (size > 0) {
    const auto written = write(bytes, size);
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace sorvadel
