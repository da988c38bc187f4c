#pragma once

#include <string>

#include "io/console/console.h"
#include "io/disk/file_system.h"
#include "report/run_environment.h"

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
// sorted. Each step runs only when none before it failed; a failure (a file
// that cannot be read or written, or the request file being the room file or
// the network ID file under another name) is left in env.error, not yet
// reported, with the request file as it was.
void pruneRoomreq(const std::string& roomPath, const std::string& netidPath,
                  const std::string& roomreqPath, RunEnvironment& env);

}  // namespace sorvadel
