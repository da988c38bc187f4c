#include "app/run_driver.h"
#include "io/console/console.h"
#include "io/disk/file_system.h"
#include "io/signals/interrupt_cleanup.h"

// Known once a header of the C library has been read.
#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef __GLIBC__
// Blocks of this size and more, the reader's among them, are worth taking
// from the system on their own.
constexpr int kLargeBlockBytes = 256 << 10;
#endif

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Large blocks come straight from the system and go back to it when freed.
  // Otherwise the C library raises this threshold after the first large block
  // is freed, and the later ones stay in its heap, which the process's
  // resident memory then keeps for the rest of the run.
  ::mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
#endif
  sorvadel::installInterruptCleanup();
  sorvadel::StandardConsole console(sorvadel::kStandardOutput, sorvadel::kStandardError);
  return sorvadel::runCatchingOutOfMemory(argc, argv, sorvadel::systemFileSystem(), console);
}
