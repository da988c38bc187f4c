/*
 * Opens a file for reading by lines, closes it on destruction, and puts a failed open or read into
 * the run's error state.
 */
#include "files/text_file.h"

namespace sorvadel {

TextFile::TextFile(const std::string& path, RunEnvironment& env)
    : path_(path),
      env_(env),
      fd_(env.fileSystem.openForReading(path)),
      source_(env.fileSystem, fd_),
      lines_(source_) {
  if (fd_ < 0) env.error.fail(path + " cannot be opened.");
}

TextFile::~TextFile() {
  if (fd_ >= 0) env_.fileSystem.close(fd_);
}

bool TextFile::checkReadToEnd() {
  if (!lines_.failed()) return true;
  env_.error.fail(path_ + " cannot be read.");
  return false;
}

}  // namespace sorvadel
