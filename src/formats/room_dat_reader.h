#pragma once

#include <string>

#include "formats/run_environment.h"
#include "names/name_set.h"

namespace sorvadel {

// Reads the binary room file, laid out as formats/room_record.h says, for
// its net rooms' names. A partial last record is ignored, but a file with
// bytes after the length and not one whole record is no room file.
//
// Fills the empty `vRoomDat` with the net rooms' names, writing the progress
// counter and summary, or sets env.error: "<path> cannot be opened.",
// "<path> cannot be read.", "room.dat is in an invalid format." or "could not
// allocate buffer.".
void readRoomDat(const std::string& path, NameSet& vRoomDat, RunEnvironment& env);

}  // namespace sorvadel
