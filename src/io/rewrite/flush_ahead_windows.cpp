#include "io/rewrite/flush_ahead.h"

namespace sorvadel {

// This compiler's standard threads need the POSIX layer for Windows, which
// the tool does without: no thread is begun, and the flush that ends the
// writing flushes it all.
struct FlushAhead::Thread {};

FlushAhead::Thread* FlushAhead::beginThread(FileSystem&, int) {
  return nullptr;
}

void FlushAhead::askThread(Thread&, std::uint64_t) {}

bool FlushAhead::endThread(Thread*) {
  return true;
}

}  // namespace sorvadel
