#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "base/side_thread.h"
#include "io/rewrite/flush_ahead.h"

namespace sorvadel {

struct FlushAhead::Thread {
  std::mutex mutex;
  std::condition_variable asked;
  // Bytes written when a flush was last asked for, and when the last one
  // made was begun.
  std::uint64_t askedUpTo = 0;
  std::uint64_t flushedUpTo = 0;
  bool stopping = false;
  bool failed = false;
  FileSystem* fileSystem = nullptr;
  int fd = -1;
  SideThread side;

  static void enter(void* self) { static_cast<Thread*>(self)->flushWhenAsked(); }

  void flushWhenAsked() {
    std::unique_lock lock(mutex);
    for (;;) {
      waitBeside(lock, asked, [this] { return stopping || askedUpTo > flushedUpTo; });
      if (askedUpTo == flushedUpTo) break;
      const std::uint64_t upTo = askedUpTo;
      lock.unlock();
      const bool synced = fileSystem->syncToDisk(fd);
      lock.lock();
      failed = failed || !synced;
      flushedUpTo = upTo;
    }
  }
};

FlushAhead::Thread* FlushAhead::beginThread(FileSystem& fileSystem, int fd) {
  std::unique_ptr<Thread> thread(new (std::nothrow) Thread);
  if (!thread) return nullptr;
  thread->fileSystem = &fileSystem;
  thread->fd = fd;
  return thread->side.begin(&Thread::enter, thread.get()) ? thread.release() : nullptr;
}

void FlushAhead::askThread(Thread& thread, std::uint64_t upTo) {
  {
    const std::lock_guard lock(thread.mutex);
    thread.askedUpTo = upTo;
  }
  thread.asked.notify_one();
}

bool FlushAhead::endThread(Thread* thread) {
  const std::unique_ptr<Thread> owned(thread);
  {
    const std::lock_guard lock(owned->mutex);
    owned->stopping = true;
  }
  owned->asked.notify_one();
  owned->side.join();
  return !owned->failed;
}

}  // namespace sorvadel
