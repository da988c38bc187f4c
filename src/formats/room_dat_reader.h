#pragma once

#include <cstddef>
#include <string>

#include "io/disk/file_system.h"
#include "names/name_set.h"
#include "report/reporter.h"

namespace sorvadel {

// Reads the binary room file, laid out as formats/room_record.h says, for
// its net rooms' names. A partial last record is ignored, but a file with
// bytes after the length and not one whole record is no room file.
//
// Fills the empty `vRoomDat` with the net rooms' names, telling `report`
// its progress and size, or its failure: the file cannot be opened or read,
// is no room file, or needs a buffer that cannot be had. A file that
// changes while it is read (its size, its times, which file it is) cannot
// be read either: rooms missing from what was read would look deleted.

void readRoomDat(const std::string& path, NameSet& vRoomDat, FileSystem& fileSystem,
                 Reporter& report);

}  // namespace sorvadel
