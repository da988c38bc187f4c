#pragma once

#include "app/console.h"
#include "files/file_system.h"

namespace sorvadel {

// The whole program on the given disk and console: a run, and the report
// "out of memory" with exit status 1 when memory runs out at any point. By
// then every temporary file of the run has been removed.
int sorvadelMain(int argc, const char* const* argv, FileSystem& fileSystem, Console& console);

}  // namespace sorvadel
