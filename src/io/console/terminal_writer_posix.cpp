/*
 * Passes output through one buffer from the caller to a side thread, which writes it to the
 * stream. The caller fills the buffer only while `held` is 0, and the thread sets it back to 0
 * once the write returns, so the two take turns.
 */
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "base/side_thread.h"
#include "io/console/console_stream.h"
#include "io/console/terminal_writer.h"

namespace sorvadel {
struct TerminalWriter::Thread {
  std::mutex mutex;
  std::condition_variable handed;
  std::condition_variable written;
  std::unique_ptr<char[]> piece{new char[kPiece]};
  std::size_t held = 0;
  bool stopping = false;
  int fd = -1;
  SideThread side;

  static void enter(void* self) { static_cast<Thread*>(self)->writeWhenHanded(); }

  void writeWhenHanded() {
    std::unique_lock lock(mutex);
    for (;;) {
      waitBeside(lock, handed, [this] { return stopping || held > 0; });
      // Nothing held here means `stopping` is set; a piece handed just before the end is written
      // first, and the next pass leaves.
      if (held == 0) break;
      // Written without the mutex, so that a slow stream does not keep it locked; `held` stays
      // nonzero meanwhile, which keeps hand() from overwriting the piece.
      lock.unlock();
      writeToStream(fd, std::string_view(piece.get(), held));
      lock.lock();
      held = 0;
      written.notify_all();
    }
  }
};

TerminalWriter::Thread* TerminalWriter::beginThread(int fd) {
  std::unique_ptr<Thread> thread;
  try {
    thread = std::make_unique<Thread>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  thread->fd = fd;
  // The signals that stop a job are left to it, so that a job in the
  // background still stops when it writes to the terminal.
  return thread->side.begin(&Thread::enter, thread.get()) ? thread.release() : nullptr;
}

void TerminalWriter::hand(Thread& thread, std::string_view bytes) {
  {
    std::unique_lock lock(thread.mutex);
    thread.written.wait(lock, [&] { return thread.held == 0; });
    std::memcpy(thread.piece.get(), bytes.data(), bytes.size());
    thread.held = bytes.size();
  }
  thread.handed.notify_one();
}

void TerminalWriter::waitUntilWritten(Thread& thread) {
  std::unique_lock lock(thread.mutex);
  thread.written.wait(lock, [&] { return thread.held == 0; });
}

void TerminalWriter::endThread(Thread* thread) {
  // Freed only after the join, as the thread uses the mutex and the piece until it returns.
  const std::unique_ptr<Thread> owned(thread);
  {
    const std::lock_guard lock(owned->mutex);
    owned->stopping = true;
  }
  owned->handed.notify_one();
  owned->side.join();
}

}  // namespace sorvadel
