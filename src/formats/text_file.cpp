#include "formats/text_file.h"

#include <algorithm>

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

std::size_t LineForecast::lines() const {
  const std::uint64_t foreseen =
      std::min({fileBytes_ / bytes_ * kLinesSampled, fileBytes_ / 16, kMostLines});
  return static_cast<std::size_t>(std::min<std::uint64_t>(foreseen, SIZE_MAX));
}

}  // namespace sorvadel
