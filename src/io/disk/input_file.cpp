#include "io/disk/input_file.h"

#include <cerrno>

#include "io/disk/open_file.h"
#include "io/disk/path_resolution.h"

namespace sorvadel {

int openInputAt(FileSystem& fileSystem, int folder, const std::string& name,
                std::optional<std::uint32_t> owner, FileState& state) {
  // A FIFO, a device or a socket is never opened: opening one may wait for
  // ever, or have a side effect, and reading one may never end.
  FileState entry;
  if (!fileSystem.entryState(folder, name, entry)) return -1;
  if (!entry.isRegular) {
    errno = fileSystem.entryKind(folder, name) == EntryKind::kSymbolicLink ? ELOOP : EINVAL;
    return -1;
  }
  const int fd = fileSystem.openForReadingAt(folder, name);
  if (fd < 0) return -1;
  OpenFile file(fileSystem, fd);
  if (!fileSystem.fileState(fd, state)) return -1;
  // Swapped for another between the look and the open.
  if (!state.isRegular || state.identity != entry.identity) {
    errno = ELOOP;
    return -1;
  }
  if (owner && state.owner != *owner) {
    errno = EACCES;
    return -1;
  }
  return file.release();
}

bool unchangedSince(FileSystem& fileSystem, int fd, const FileState& before) {
  FileState now;
  return fileSystem.fileState(fd, now) && now == before;
}

int openInputFile(FileSystem& fileSystem, const std::string& path, FileState& state) {
  std::string name;
  std::optional<std::uint32_t> owner;
  const OpenFile folder(fileSystem, openTargetFolder(fileSystem, path, name, owner));
  if (!folder.isOpen()) return -1;
  return openInputAt(fileSystem, folder.fd(), name, owner, state);
}

}  // namespace sorvadel
