#include "files/file_rewrite.h"

#include <cstring>

#include "files/interrupt_cleanup.h"
#include "files/open_file.h"

namespace sorvadel {
namespace {

#ifdef _WIN32
constexpr const char* kSeparators = "/\\:";
#else
constexpr const char* kSeparators = "/";
#endif

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(kSeparators);
  if (slash == std::string::npos) return ".";
  return slash == 0 || path[slash] == ':' ? path.substr(0, slash + 1) : path.substr(0, slash);
}

std::string temporaryTemplateFor(const std::string& path) {
  const std::size_t slash = path.find_last_of(kSeparators);
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + base + ".sorvadel-XXXXXX";
}

}  // namespace

FileRewrite::FileRewrite(FileSystem& fileSystem, std::string path)
    : fileSystem_(fileSystem), path_(std::move(path)) {}

FileRewrite::~FileRewrite() {
  if (!committed_) abandon();
}

FileRewrite::Start FileRewrite::start() {
  buffer_.reset(new char[kBufferSize]);
  // Nothing is written through this descriptor, so how it closes cannot
  // matter to the file.
  const OpenFile original(fileSystem_, fileSystem_.openForWriting(path_));
  if (!original.isOpen()) return Start::kCannotOpen;
  const std::string target = fileSystem_.resolveLinks(path_);
  if (!target.empty()) {
    std::string temporaryPath = temporaryTemplateFor(target);
    {
      InterruptsHeld held;
      temporaryFd_ = fileSystem_.createUnique(temporaryPath);
      if (temporaryFd_ >= 0) {
        temporaryPath_ = std::move(temporaryPath);
        setPendingTemporaryFile(temporaryPath_.c_str());
      }
    }
    path_ = target;
    // Worked out now: once the rename is done, nothing may fail for want of
    // memory, or the run would report a failure with the new content in place.
    folder_ = folderOf(target);
  }
  const bool prepared =
      temporaryFd_ >= 0 && fileSystem_.copyOwnerAndMode(original.fd(), temporaryFd_);
  if (!prepared) {
    abandon();
    return Start::kCannotWrite;
  }
  return Start::kStarted;
}

void FileRewrite::append(std::string_view bytes) {
  if (bytes.empty()) return;
  if (buffered_ + bytes.size() > kBufferSize) {
    writeOut(buffer_.get(), buffered_);
    buffered_ = 0;
  }
  if (bytes.size() >= kBufferSize) {
    writeOut(bytes.data(), bytes.size());
    return;
  }
  std::memcpy(buffer_.get() + buffered_, bytes.data(), bytes.size());
  buffered_ += bytes.size();
}

void FileRewrite::writeOut(const char* bytes, std::size_t size) {
  while (size > 0 && !failed_) {
    const ssize_t written = fileSystem_.write(temporaryFd_, bytes, size);
    if (written <= 0) {
      failed_ = true;
      return;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

bool FileRewrite::commit() {
  writeOut(buffer_.get(), buffered_);
  buffered_ = 0;
  if (failed_ || !fileSystem_.syncToDisk(temporaryFd_)) {
    abandon();
    return false;
  }
  const bool closed = fileSystem_.close(temporaryFd_);
  temporaryFd_ = -1;
  if (!closed) {
    abandon();
    return false;
  }
  {
    InterruptsHeld held;
    if (!fileSystem_.rename(temporaryPath_, path_)) {
      abandon();
      return false;
    }
    committed_ = true;
    clearPendingTemporaryFile();
  }
  // The new content is in place either way; a folder that cannot be synced
  // only leaves the rename's durability to the system.
  fileSystem_.syncFolder(folder_);
  return true;
}

void FileRewrite::abandon() {
  if (temporaryFd_ >= 0) fileSystem_.close(temporaryFd_);
  temporaryFd_ = -1;
  if (!temporaryPath_.empty()) {
    fileSystem_.remove(temporaryPath_);
    clearPendingTemporaryFile();
    temporaryPath_.clear();
  }
}

}  // namespace sorvadel
