#pragma once

#include <string>

#include "formats/reporter.h"
#include "io/disk/file_system.h"
#include "names/name_set.h"

namespace sorvadel {

// Reads the binary room file: a 4-byte little-endian record length L of at
// least 248, then records of L bytes. A record whose flag byte (offset 0) has
// bits 0 and 7 set is a net room; its name is the NUL-terminated string in
// the 32 bytes at offset 216. A partial last record is ignored, but a file
// with bytes after the length and not one whole record is no room file.
//
// Fills the empty `vRoomDat` with the net rooms' names, telling `report`
// its progress and size, or its failure: the file cannot be opened or read,
// is no room file, or needs a buffer that cannot be had.
void readRoomDat(const std::string& path, NameSet& vRoomDat, FileSystem& fileSystem,
                 Reporter& report);

}  // namespace sorvadel
