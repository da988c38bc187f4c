#include "base/populate.h"

namespace sorvadel {

// This compiler's threads need a layer the tool does without: the pages are
// brought in as they are first written.
bool populateAhead(void*, std::size_t) {
  return false;
}

void stopPopulating(void*) noexcept {}

}  // namespace sorvadel
