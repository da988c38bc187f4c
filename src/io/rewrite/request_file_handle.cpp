#include "io/rewrite/request_file_handle.h"

#include <cerrno>

#include "io/rewrite/rewrite_target.h"

namespace sorvadel {
namespace {

// How often a file replaced under the name is given up for its successor
// before the run gives up itself: each time, another run finished first.
constexpr int kAttempts = 8;

}  // namespace

RequestFileHandle::RequestFileHandle(FileSystem& fileSystem, std::string path)
    : fileSystem_(fileSystem), path_(std::move(path)) {}

RequestFileHandle::~RequestFileHandle() {
  closeAll();
}

RequestFileHandle::Open RequestFileHandle::open() {
  const auto refuse = [this](Open outcome) {
    closeAll();
    return outcome;
  };
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    closeAll();
    folder_ = openTargetFolder(fileSystem_, path_, name_);
    if (folder_ < 0) return refuse(Open::kCannotOpen);
    fd_ = fileSystem_.openForReadingAt(folder_, name_);
    if (fd_ < 0) {
      // A link put in the file's place since the path was resolved.
      if (errno == ELOOP) continue;
      return refuse(Open::kCannotOpen);
    }
    // Where the file system keeps no locks, the check before the rename
    // still refuses to replace a file that changed.
    static_cast<void>(fileSystem_.lockExclusive(fd_));
    if (!fileSystem_.fileState(fd_, state_)) return refuse(Open::kCannotOpen);
    // Gone from the name, or another file under it: another run's rename
    // came first, and its file is the one to read.
    FileState entry;
    if (!fileSystem_.entryState(folder_, name_, entry)) {
      if (errno == ENOENT) continue;
      return refuse(Open::kCannotOpen);
    }
    if (entry.identity != state_.identity) continue;
    FileIdentity byPath;
    if (!fileSystem_.identify(path_, byPath) || byPath != state_.identity) {
      return refuse(Open::kCannotOpen);
    }
    return Open::kOpened;
  }
  return refuse(Open::kChanged);
}

bool RequestFileHandle::isUnchanged() {
  FileState entry;
  return folder_ >= 0 && fileSystem_.entryState(folder_, name_, entry) && entry == state_;
}

void RequestFileHandle::closeFile() {
  if (fd_ >= 0) fileSystem_.close(fd_);
  fd_ = -1;
}

void RequestFileHandle::closeAll() {
  closeFile();
  if (folder_ >= 0) fileSystem_.close(folder_);
  folder_ = -1;
}

}  // namespace sorvadel
