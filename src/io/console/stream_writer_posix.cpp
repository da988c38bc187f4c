#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "base/side_thread.h"
#include "io/console/console_stream.h"
#include "io/console/stream_writer.h"
#include "io/signals/interrupt_cleanup.h"

namespace sorvadel {

struct StreamWriter::Thread {
  using Clock = std::chrono::steady_clock;

  std::mutex mutex;
  std::condition_variable asked;
  std::condition_variable written;
  // What it was given and has yet to take, in buffers[holding]; the other
  // is what it writes. The cleanup of an ending signal reads these without
  // the mutex, so each changes alone, and `held` only once its bytes are in.
  char buffers[2][kPiece];
  std::atomic<int> holding{0};
  std::atomic<std::size_t> held{0};
  std::atomic<bool> writing{false};
  std::atomic<bool> ending{false};
  // Where the last rewrite given begins in buffers[holding], while it is
  // held and nothing was given after it; kNoRewrite otherwise.
  static constexpr std::size_t kNoRewrite = SIZE_MAX;
  std::size_t rewriteAt = kNoRewrite;
  bool urgent = false;
  bool stopping = false;
  int fd = -1;
  Clock::time_point lastWrite{};
  SideThread side;

  static void enter(void* self) { static_cast<Thread*>(self)->writeWhenDue(); }

  // Enough held to be worth a write at once, so that the thread takes a
  // stream that is written fast as fast as the stream takes it.
  static constexpr std::size_t kEnough = kPiece / 4;

  bool due() const {
    return stopping || urgent || held >= kEnough ||
           (held > 0 && Clock::now() - lastWrite >= std::chrono::milliseconds(kIntervalMs));
  }

  void writeWhenDue() {
    std::unique_lock lock(mutex);
    for (;;) {
      waitBeside(lock, asked, [this] { return due(); });
      if (held == 0) {
        urgent = false;
        written.notify_all();
        if (stopping) break;
        continue;
      }
      // Told before the cleanup is looked for, as it tells before it looks
      // for this: one of the two always sees the other.
      writing = true;
      if (ending) {
        writing = false;
        break;
      }
      const int taken = holding;
      const std::size_t size = held;
      holding = 1 - taken;
      held = 0;
      rewriteAt = kNoRewrite;
      urgent = false;
      lock.unlock();
      writeToStream(fd, std::string_view(buffers[taken], size));
      lock.lock();
      writing = false;
      lastWrite = Clock::now();
      written.notify_all();
    }
  }
};

namespace {

// The writer whose stream the cleanup writes, as a Thread.
std::atomic<void*> current{nullptr};

}  // namespace

// Called by the cleanup of an ending signal, on the run's thread: waits a
// moment for a write under way, then writes what is still held.
void StreamWriter::writeWhatIsHeld() {
  Thread* const thread = static_cast<Thread*>(current.load());
  if (thread == nullptr) return;
  thread->ending = true;
  for (int wait = 0; wait < 250 && thread->writing; ++wait) {
    const timespec millisecond{0, 1000000};
    ::nanosleep(&millisecond, nullptr);
  }
  // A reader that takes nothing more keeps what is held from it.
  if (thread->writing) return;
  const char* bytes = thread->buffers[thread->holding];
  for (std::size_t left = thread->held; left > 0;) {
    const ssize_t count = ::write(thread->fd, bytes, left);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    bytes += count;
    left -= static_cast<std::size_t>(count);
  }
}

StreamWriter::Thread* StreamWriter::beginThread(int fd) {
  std::unique_ptr<Thread> thread(new (std::nothrow) Thread);
  if (!thread) return nullptr;
  thread->fd = fd;
  // The signals that stop a job are left to it, so that a job in the
  // background still stops when it writes to the terminal.
  if (!thread->side.begin(&Thread::enter, thread.get())) return nullptr;
  current = thread.get();
  setEndingOutput(&writeWhatIsHeld);
  return thread.release();
}

void StreamWriter::give(Thread& thread, std::string_view bytes, bool rewrite) {
  std::unique_lock lock(thread.mutex);
  if (rewrite && thread.rewriteAt != Thread::kNoRewrite &&
      thread.rewriteAt + bytes.size() <= kPiece) {
    // The held rewrite goes before its bytes are overwritten, so that the
    // cleanup of an ending signal, which reads `held` alone, never writes
    // half of one: at worst it writes the text before it.
    thread.held = thread.rewriteAt;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  } else if (rewrite) {
    thread.rewriteAt = Thread::kNoRewrite;
  }
  const bool fits = thread.held + bytes.size() <= kPiece;
  if (rewrite && fits) thread.rewriteAt = thread.held;
  if (!rewrite || !fits) thread.rewriteAt = Thread::kNoRewrite;
  while (!bytes.empty()) {
    const std::size_t held = thread.held;
    if (held == kPiece) {
      thread.urgent = true;
      thread.asked.notify_one();
      thread.written.wait(lock, [&] { return thread.held < kPiece; });
      continue;
    }
    const std::size_t count = std::min(bytes.size(), kPiece - held);
    std::memcpy(thread.buffers[thread.holding] + held, bytes.data(), count);
    thread.held = held + count;
    bytes.remove_prefix(count);
    if (held < Thread::kEnough && held + count >= Thread::kEnough) thread.asked.notify_one();
  }
}

void StreamWriter::flushThread(Thread& thread) {
  std::unique_lock lock(thread.mutex);
  thread.urgent = true;
  thread.asked.notify_one();
  thread.written.wait(lock, [&] { return thread.held == 0 && !thread.writing; });
}

void StreamWriter::endThread(Thread* thread) {
  const std::unique_ptr<Thread> owned(thread);
  {
    const std::lock_guard lock(owned->mutex);
    owned->stopping = true;
  }
  owned->asked.notify_one();
  owned->side.join();
  setEndingOutput(nullptr);
  current = nullptr;
}

}  // namespace sorvadel
