#include "app/sorvadel_main.h"

#include <new>

#include "app/run_driver.h"

namespace sorvadel {

int sorvadelMain(int argc, const char* const* argv, FileSystem& fileSystem, Console& console) {
  try {
    return runSorvadel(argc, argv, fileSystem, console);
  } catch (const std::bad_alloc&) {
    // The console needs no memory to say so.
    console.err("out of memory\n");
    return 1;
  }
}

}  // namespace sorvadel
