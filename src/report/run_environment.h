#pragma once

#include "io/console/console.h"
#include "io/disk/file_system.h"
#include "report/run_error_state.h"

namespace sorvadel {

// What every step of a run works with: the disk, the console and the run's
// error state.
struct RunEnvironment {
  FileSystem& fileSystem;
  Console& console;
  RunErrorState& error;
};

}  // namespace sorvadel
