#pragma once

#include <cstdint>

#include "io/disk/file_system.h"

namespace sorvadel {

// Flushes a file that is being written to the disk while the writing goes
// on, on a thread of its own, each time another stretch of it is written:
// so that the flush that ends the writing waits on little more than the
// last stretch, rather than on the whole file. The thread is begun with the
// first stretch, so a small file never needs one; where none can be begun
// (the system or the memory has none to spare, or, on Windows, this
// compiler's threads need a layer the tool does without), nothing is
// flushed ahead. It holds back the signals that end the process, and
// passes on any raised on it, so that the cleanup takes them all.
class FlushAhead {
 public:
  static constexpr std::uint64_t kStretch = std::uint64_t{2} << 20;

  // `fd` must stay open until stop() has returned.
  FlushAhead(FileSystem& fileSystem, int fd, std::uint64_t stretch = kStretch);
  // Stops, as stop() does.
  ~FlushAhead();
  FlushAhead(const FlushAhead&) = delete;
  FlushAhead& operator=(const FlushAhead&) = delete;

  // `bytes` more of the file have been written.
  void wrote(std::uint64_t bytes);
  // Asks for no more flushes and waits for those asked for. Whether every
  // one succeeded: a failed one may leave the file unflushed without a
  // later flush of it saying so.
  bool stop();

 private:
  // The platform's side: a thread that flushes the file when asked.
  struct Thread;
  // A thread begun, or nullptr where none can be.
  static Thread* beginThread(FileSystem& fileSystem, int fd);
  // Asks for a flush of what is written up to `upTo` bytes.
  static void askThread(Thread& thread, std::uint64_t upTo);
  // Waits for the flushes asked for and ends the thread; whether every one
  // succeeded.
  static bool endThread(Thread* thread);

  FileSystem& fileSystem_;
  int fd_;
  std::uint64_t stretch_;
  std::uint64_t written_ = 0;
  std::uint64_t nextStretchEnd_;
  Thread* thread_ = nullptr;
  bool cannotBegin_ = false;
  bool failed_ = false;
};

}  // namespace sorvadel
