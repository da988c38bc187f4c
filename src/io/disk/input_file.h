#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "io/disk/file_system.h"

namespace sorvadel {

// Opens a file the run reads, as every input is opened: only a regular
// file, the entry looked at without following it, opened without
// following a link or waiting on a pipe, and the same file once open; and,
// where `owner` is set, only a file of that user's (see
// openTargetFolder). Sets `state` to the file's state once open. Returns
// the descriptor, or -1: ELOOP for a link put in the file's place, EACCES
// for a file of another owner, EINVAL for an entry that is no regular file.
int openInputAt(FileSystem& fileSystem, int folder, const std::string& name,
                std::optional<std::uint32_t> owner, FileState& state);

// The same by a path, its links followed as openTargetFolder follows them.
int openInputFile(FileSystem& fileSystem, const std::string& path, FileState& state);

// Whether the open file is still as `before` found it: its size, times and
// identity. A file written while it was read may have shown what it never
// held at once.
bool unchangedSince(FileSystem& fileSystem, int fd, const FileState& before);

}  // namespace sorvadel
