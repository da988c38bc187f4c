#include "names/fault_ahead.h"

namespace sorvadel {

// This compiler's threads need a layer the tool does without: the pages are
// brought in as they are first written.
bool faultInAhead(void*, std::size_t) {
  return false;
}

void stopFaultingIn(void*) noexcept {}

}  // namespace sorvadel
