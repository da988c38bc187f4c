#pragma once

#include "io/disk/file_system.h"

namespace sorvadel {

// A descriptor of the disk's, closed when this goes away, whatever fails
// after the file was opened. A negative descriptor means no file.
class OpenFile {
 public:
  OpenFile(FileSystem& fileSystem, int fd) : fileSystem_(fileSystem), fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) fileSystem_.close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Hands the descriptor to the caller, who closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  FileSystem& fileSystem_;
  int fd_;
};

}  // namespace sorvadel
