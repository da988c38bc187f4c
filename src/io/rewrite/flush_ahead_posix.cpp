/*
 * Runs the flushes on a thread that shares a small state with the writer, guarded by one mutex
 * while both use it. The writer raises the byte count asked for and signals; the thread flushes
 * with the mutex free, then records how far it got.
 */
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "io/rewrite/flush_ahead.h"
#include "io/signals/interrupt_cleanup.h"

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
  std::thread thread;

  void flushWhenAsked(FileSystem& fileSystem, int fd) {
    std::unique_lock lock(mutex);
    for (;;) {
      asked.wait(lock, [this] { return stopping || askedUpTo > flushedUpTo; });
      // Nothing is left to flush, so this wakeup was for the stop. A flush asked for before the
      // stop is still made first.
      if (askedUpTo == flushedUpTo) break;
      // Copied before the flush, which may not cover bytes written while it runs: a higher count
      // asked for meanwhile leads to one more flush, however many times it was raised.
      const std::uint64_t upTo = askedUpTo;
      lock.unlock();
      const bool synced = fileSystem.syncToDisk(fd);
      passOnHeldSignals();
      lock.lock();
      failed = failed || !synced;
      flushedUpTo = upTo;
    }
    lock.unlock();
    passOnHeldSignals();
  }
};

FlushAhead::Thread* FlushAhead::beginThread(FileSystem& fileSystem, int fd) {
  try {
    auto thread = std::make_unique<Thread>();
    // The new thread starts with the signals held back, and keeps them so.
    InterruptsHeld held;
    thread->thread = std::thread(&Thread::flushWhenAsked, thread.get(), std::ref(fileSystem), fd);
    // Until here the state is freed if the thread cannot start; from here endThread owns it.
    return thread.release();
  } catch (const std::system_error&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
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
  owned->thread.join();
  // Needs no lock, since the join has ended the thread that wrote it.
  return !owned->failed;
}

}  // namespace sorvadel
