#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "io/rewrite/flush_ahead.h"
#include "io/signals/interrupt_cleanup.h"

namespace sorvadel {

struct FlushAhead::Thread {
  std::mutex mutex;
  std::condition_variable asked;
  // Bytes written when a flush was last asked for, and when the last one
  // done was begun.
  std::uint64_t askedUpTo = 0;
  std::uint64_t flushedUpTo = 0;
  bool stopping = false;
  bool failed = false;
  std::thread thread;

  void flushWhenAsked(FileSystem& fileSystem, int fd) {
    std::unique_lock lock(mutex);
    for (;;) {
      asked.wait(lock, [this] { return stopping || askedUpTo > flushedUpTo; });
      if (askedUpTo == flushedUpTo) return;
      const std::uint64_t upTo = askedUpTo;
      lock.unlock();
      const bool synced = fileSystem.syncToDisk(fd);
      lock.lock();
      failed = failed || !synced;
      flushedUpTo = upTo;
    }
  }
};

FlushAhead::FlushAhead(FileSystem& fileSystem, int fd, std::uint64_t stretch)
    : fileSystem_(fileSystem), fd_(fd), stretch_(stretch), nextStretchEnd_(stretch) {}

FlushAhead::~FlushAhead() {
  stop();
}

void FlushAhead::wrote(std::uint64_t bytes) {
  written_ += bytes;
  if (written_ < nextStretchEnd_ || cannotBegin_) return;
  nextStretchEnd_ = written_ + stretch_;
  if (!thread_) {
    auto thread = std::make_unique<Thread>();
    try {
      // The new thread starts with the signals held back, and keeps them so.
      InterruptsHeld held;
      thread->thread =
          std::thread(&Thread::flushWhenAsked, thread.get(), std::ref(fileSystem_), fd_);
    } catch (const std::system_error&) {
      // The system has no thread to spare: the last flush does it all.
      cannotBegin_ = true;
      return;
    }
    thread_ = std::move(thread);
  }
  {
    const std::lock_guard lock(thread_->mutex);
    thread_->askedUpTo = written_;
  }
  thread_->asked.notify_one();
}

bool FlushAhead::stop() {
  if (!thread_) return !failed_;
  {
    const std::lock_guard lock(thread_->mutex);
    thread_->stopping = true;
  }
  thread_->asked.notify_one();
  thread_->thread.join();
  failed_ = failed_ || thread_->failed;
  thread_.reset();
  cannotBegin_ = true;
  return !failed_;
}

}  // namespace sorvadel
