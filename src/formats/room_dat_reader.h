#pragma once

#include <string>

#include "formats/run_environment.h"
#include "names/name_set.h"

namespace sorvadel {

// Reads the binary room file: a 4-byte little-endian record length L of at
// least 248, then records of L bytes. A record whose flag byte (offset 0) has
// bits 0 and 7 set is a net room; its name is the NUL-terminated string in
// the 32 bytes at offset 216. A partial last record is ignored, but a file
// with bytes after the length and not one whole record is no room file.
//
// Fills the empty `vRoomDat` with the net rooms' names, writing the progress
// counter and summary, or sets env.error: "<path> cannot be opened.",
// "<path> cannot be read.", "room.dat is in an invalid format." or "could not
// allocate buffer.".
void readRoomDat(const std::string& path, NameSet& vRoomDat, RunEnvironment& env);

}  // namespace sorvadel
