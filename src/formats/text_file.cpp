#include "formats/text_file.h"

#include <algorithm>

namespace sorvadel {

TextFile::TextFile(const std::string& path, RunEnvironment& env)
    : path_(path),
      env_(env),
      file_(env.fileSystem, env.fileSystem.openForReading(path)),
      source_(env.fileSystem, file_.fd()),
      lines_(source_) {
  if (!file_.isOpen()) env.error.fail(path + " cannot be opened.");
}

bool TextFile::size(std::uint64_t& bytes) {
  return file_.isOpen() && env_.fileSystem.regularFileSize(file_.fd(), bytes);
}

std::size_t LineForecast::lines() const {
  const std::uint64_t foreseen =
      std::min({fileBytes_ / bytes_ * kLinesSampled, fileBytes_ / 16, kMostLines});
  return static_cast<std::size_t>(std::min<std::uint64_t>(foreseen, SIZE_MAX));
}

bool TextFile::checkReadToEnd() {
  if (!lines_.failed()) return true;
  env_.error.fail(path_ + " cannot be read.");
  return false;
}

}  // namespace sorvadel
