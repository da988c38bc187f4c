#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "io/disk/file_system.h"

namespace sorvadel {

// As many links in a row as the system itself follows; one more is a loop.
inline constexpr int kMostLinksInARow = 40;

// Opens the folder that holds the file `path` leads to and sets `name` to
// the file's name in it. Symbolic links are followed one at a time, in the
// folders on the way as at the end, each relative one from its own folder,
// as the system would follow them; more than kMostLinksInARow are a loop
// (ELOOP). A link made by a user the disk does not trust
// (FileSystem::trustsOwner) leads only to what that user owns: a folder it
// stands for must be theirs, or the path is refused (EACCES); the file at
// the end must be theirs too, which only the one who opens it can check, so
// `fileOwner` is set to the user whose link led there, and left empty where
// none did. Returns the folder's descriptor, or -1.
int openTargetFolder(FileSystem& fileSystem, const std::string& path, std::string& name,
                     std::optional<std::uint32_t>& fileOwner);

}  // namespace sorvadel
