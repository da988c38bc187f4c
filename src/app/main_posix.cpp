#include "app/run_driver.h"
#include "io/console/console.h"
#include "io/disk/file_system.h"
#include "io/signals/interrupt_cleanup.h"
#include "names/chunked_vector.h"

// Known once a header of the C library has been read.
#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Large blocks come straight from the system and go back to it when freed.
  // Otherwise the C library raises this threshold after the first large block
  // is freed, and the later ones stay in its heap, which the process's
  // resident memory then keeps for the rest of the run.
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(sorvadel::kChunkBytes));
#endif
  sorvadel::installInterruptCleanup();
  sorvadel::StandardConsole console(sorvadel::kStandardOutput, sorvadel::kStandardError);
  return sorvadel::runCatchingOutOfMemory(argc, argv, sorvadel::systemFileSystem(), console);
}
