#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "io/disk/file_system.h"

namespace sorvadel {

// As many links in a row as the system itself follows; one more is a loop.
inline constexpr int kMostLinksInARow = 40;

// Opens the folder that holds the file `path` leads to and sets `name` to
// the file's name in it. Symbolic links are followed one at a time, in the
// folders on the way as at the end, each relative one from its own folder,
// as the system would follow them; more than kMostLinksInARow are a loop
// (ELOOP), and a link in a sticky folder that every user may write is
// followed only when it belongs to the user running or to the folder's owner
// (EACCES otherwise). Returns the folder's descriptor, or -1.
int openTargetFolder(FileSystem& fileSystem, const std::string& path, std::string& name);

// The name of the temporary file that stands beside `name` while it is
// rewritten, "." + name + ".sorvadel-" + `suffix`, with the part taken from
// `name` cut short (never inside a UTF-8 character) so that the whole fits
// in `limit` bytes.
std::string temporaryNameFor(std::string_view name, std::string_view suffix, std::size_t limit);

}  // namespace sorvadel
