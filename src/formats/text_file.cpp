#include "formats/text_file.h"

namespace sorvadel {

TextFile::TextFile(const std::string& path, FileSystem& fileSystem, ByteWatcher* watcher)
    : fileSystem_(fileSystem),
      file_(fileSystem, fileSystem.openForReading(path)),
      fd_(file_.fd()),
      source_(fileSystem, fd_, watcher),
      lines_(source_) {}

TextFile::TextFile(int fd, FileSystem& fileSystem, ByteWatcher* watcher)
    : fileSystem_(fileSystem),
      file_(fileSystem, -1),
      fd_(fd),
      source_(fileSystem, fd_, watcher),
      lines_(source_) {}

}  // namespace sorvadel
