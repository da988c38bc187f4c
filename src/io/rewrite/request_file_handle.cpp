#include "io/rewrite/request_file_handle.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include "io/disk/input_file.h"
#include "io/disk/path_resolution.h"

namespace sorvadel {
namespace {

// How often a file replaced under the name is given up for its successor
// before the run gives up itself: each time, another run finished first.
constexpr int kAttempts = 8;

}  // namespace

RequestFileHandle::RequestFileHandle(FileSystem& fileSystem, std::string path,
                                     std::chrono::milliseconds lockWait)
    : fileSystem_(fileSystem), path_(std::move(path)), lockWait_(lockWait) {}

RequestFileHandle::~RequestFileHandle() {
  closeAll();
}

RequestFileHandle::Open RequestFileHandle::open() {
  const auto refuse = [this](Open outcome) {
    closeAll();
    return outcome;
  };
  const auto deadline = std::chrono::steady_clock::now() + lockWait_;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    closeAll();
    std::optional<std::uint32_t> owner;
    folder_ = openTargetFolder(fileSystem_, path_, name_, owner);
    if (folder_ < 0) return refuse(Open::kCannotOpen);
    fd_ = openInputAt(fileSystem_, folder_, name_, owner, state_);
    if (fd_ < 0) {
      // A link put in the file's place since the path was resolved.
      if (errno == ELOOP) continue;
      // Gone since an attempt before found it.
      return refuse(attempt > 0 && errno == ENOENT ? Open::kChanged : Open::kCannotOpen);
    }
    if (!lock(deadline)) return refuse(Open::kLocked);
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

bool RequestFileHandle::lock(std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (fileSystem_.tryLockExclusive(fd_)) return true;
    // Where the file system keeps no locks, the check before the rename
    // still refuses to replace a file that changed.
    if (errno != EWOULDBLOCK && errno != EAGAIN) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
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
