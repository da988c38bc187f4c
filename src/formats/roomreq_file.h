#pragma once

#include "io/request_file_handle.h"
#include "io/run_environment.h"
#include "names/name_set.h"

namespace sorvadel {

// The room request file: a DOS text file with one room name per line. Every
// line that is not empty is a name, taken whole, spaces included, up to its
// first NUL byte; a line that is empty or begins with NUL is skipped.

// Opens the file (which keeps it, resolved and locked, for the rewrite) and
// fills the empty `vRoomreq` with the requested names, writing the progress
// counter and summary, or sets env.error: "<path> cannot be opened.",
// "<path> cannot be read." or, when other runs kept replacing the file,
// "<path> changed during the run; nothing was written.".
void readRoomreq(RequestFileHandle& file, NameSet& vRoomreq, RunEnvironment& env);

// Replaces the content of the file read with the set in ascending order,
// each name after a CR LF, so that the file begins with a line end and has
// none after its last name (an empty set gives an empty file). Or sets
// env.error: "<path> cannot be opened." when the file cannot be opened for
// writing, "<path> cannot be written." when the new content could not be
// put in place, "<path> changed during the run; nothing was written." when
// the name no longer stands for the file read, as it was read; either way
// the file is as it was.
void writeRoomreq(RequestFileHandle& file, const NameSet& vRoomsLeft, RunEnvironment& env);

}  // namespace sorvadel
