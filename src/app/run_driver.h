#pragma once

#include <string>

#include "app/console.h"
#include "app/run_environment.h"
#include "files/file_system.h"

namespace sorvadel {

// A whole run of the tool: the banner, the command-line check and the
// pruning sequence. Returns the exit status: 0 after a complete run, 1 after
// the usage text or a reported failure. Throws std::bad_alloc when memory
// runs out, leaving the request file as it was.
int runSorvadel(int argc, const char* const* argv, FileSystem& fileSystem, Console& console);

// Removes from the request file every room that the network ID file lists
// and the room file no longer holds as a net room, and writes the rest back
// sorted. Returns false when one of the three files could not be read, or
// when the request file is the room file or the network ID file under
// another name; that failure has been reported and the run must end with
// exit status 1. A failure to write the request file is left in env.error.
bool pruneRoomreq(const std::string& roomPath, const std::string& netidPath,
                  const std::string& roomreqPath, RunEnvironment& env);

}  // namespace sorvadel
