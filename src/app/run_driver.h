#pragma once

#include <string>

#include "formats/run_environment.h"
#include "io/console/console.h"
#include "io/disk/file_system.h"

namespace sorvadel {

// A whole run of the tool: the banner, the command-line check and the
// pruning sequence. Returns the exit status: 0 after a complete run or after
// a lone --help or --version, 1 after the usage text or a reported failure.
// When memory runs out anywhere, the request file is left as it was, "out of
// memory" goes to standard error and the status is 1.
int runCatchingOutOfMemory(int argc, const char* const* argv, FileSystem& fileSystem,
                           Console& console);

// Removes from the request file every room that the network ID file lists
// and the room file no longer holds as a net room, and writes the rest back
// sorted. Returns false when one of the three files could not be read, or
// when the request file is the room file or the network ID file under
// another name; that failure has been reported and the run must end with
// exit status 1. A failure to write the request file is left in env.error.
bool pruneRoomreq(const std::string& roomPath, const std::string& netidPath,
                  const std::string& roomreqPath, RunEnvironment& env);

}  // namespace sorvadel
