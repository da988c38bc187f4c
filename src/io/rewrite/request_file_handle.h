#pragma once

#include <chrono>
#include <string>

#include "io/disk/file_system.h"

namespace sorvadel {

// The request file, resolved once, when it is opened for reading: the file
// read, the folder that holds it and its name there. The rewrite puts its
// temporary file in that folder and renames it onto that name, so that the
// file replaced is the file read and no path is resolved a second time.
//
// The file is held under an exclusive advisory lock from before its first
// byte is read until this goes away, so that two runs on one file take
// turns instead of one losing the other's pruning. The lock is waited for
// only so long: a program that holds it for ever must not hold the run, nor
// the runs after it, for ever.
class RequestFileHandle {
 public:
  enum class Open { kOpened, kCannotOpen, kChanged, kLocked };

  static constexpr std::chrono::milliseconds kLockWait{10000};

  RequestFileHandle(FileSystem& fileSystem, std::string path,
                    std::chrono::milliseconds lockWait = kLockWait);
  ~RequestFileHandle();
  RequestFileHandle(const RequestFileHandle&) = delete;
  RequestFileHandle& operator=(const RequestFileHandle&) = delete;

  // Resolves the path (links followed as `openTargetFolder` follows them),
  // opens the file as every input is opened (`openInputAt`), waits for its
  // lock, up to the wait given (kLocked after that), and notes its state. A
  // file that another run replaced while this one waited is given up for
  // the one now under the name, a few times at most: kChanged after that.
  // kCannotOpen also when the entry reached is not the file the system
  // itself opens by the path, as with a link of /proc to a file since
  // deleted.
  Open open();

  FileSystem& fileSystem() const { return fileSystem_; }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  int folder() const { return folder_; }
  const std::string& name() const { return name_; }
  // The file as it was once locked, before a byte of it was read.
  const FileState& state() const { return state_; }

  // Whether the folder's entry under the name, a link there not followed,
  // is still the file read, unchanged since.
  bool isUnchanged();
  // Closes the file read, and so releases its lock; the folder stays open.
  void closeFile();

 private:
  void closeAll();
  // Whether the lock was had before the deadline, or the file system keeps
  // no locks.
  bool lock(std::chrono::steady_clock::time_point deadline);

  FileSystem& fileSystem_;
  std::string path_;
  std::chrono::milliseconds lockWait_;
  int folder_ = -1;
  std::string name_;
  int fd_ = -1;
  FileState state_;
};

}  // namespace sorvadel
