#include <new>

#include "app/console.h"
#include "app/run_driver.h"
#include "files/file_system.h"
#include "files/interrupt_cleanup.h"

int main(int argc, char** argv) {
  sorvadel::installInterruptCleanup();
  sorvadel::StandardConsole console(1, 2);
  try {
    return sorvadel::runSorvadel(argc, argv, sorvadel::systemFileSystem(), console);
  } catch (const std::bad_alloc&) {
    // Unwinding has already removed any temporary file of the rewrite.
    console.err("out of memory\n");
    return 1;
  }
}
