#include "formats/text_file.h"

namespace sorvadel {

TextFile::TextFile(const std::string& path, RunEnvironment& env, ByteWatcher* watcher)
    : path_(path),
      env_(env),
      file_(env.fileSystem, env.fileSystem.openForReading(path)),
      fd_(file_.fd()),
      source_(env.fileSystem, fd_, watcher),
      lines_(source_) {
  if (!file_.isOpen()) env.error.fail(path + " cannot be opened.");
}

TextFile::TextFile(const std::string& path, int fd, RunEnvironment& env, ByteWatcher* watcher)
    : path_(path),
      env_(env),
      file_(env.fileSystem, -1),
      fd_(fd),
      source_(env.fileSystem, fd_, watcher),
      lines_(source_) {}

bool TextFile::checkReadToEnd() {
  if (!lines_.failed()) return true;
  env_.error.fail(path_ + " cannot be read.");
  return false;
}

}  // namespace sorvadel
