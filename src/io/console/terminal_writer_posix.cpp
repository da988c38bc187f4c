#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "io/console/console_stream.h"
#include "io/console/terminal_writer.h"
#include "io/signals/interrupt_cleanup.h"

namespace sorvadel {

struct TerminalWriter::Thread {
  std::mutex mutex;
  std::condition_variable handed;
  std::condition_variable written;
  std::unique_ptr<char[]> piece{new char[kPiece]};
  std::size_t held = 0;
  bool stopping = false;
  std::thread thread;

  void writeWhenHanded(int fd) {
    std::unique_lock lock(mutex);
    for (;;) {
      handed.wait(lock, [this] { return stopping || held > 0; });
      if (held == 0) break;
      lock.unlock();
      writeToStream(fd, std::string_view(piece.get(), held));
      passOnHeldSignals();
      lock.lock();
      held = 0;
      written.notify_all();
    }
  }
};

TerminalWriter::Thread* TerminalWriter::beginThread(int fd) {
  try {
    auto thread = std::make_unique<Thread>();
    // The new thread starts with the signals held back, and keeps them so.
    InterruptsHeld heldBack;
    thread->thread = std::thread(&Thread::writeWhenHanded, thread.get(), fd);
    return thread.release();
  } catch (const std::system_error&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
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
  const std::unique_ptr<Thread> owned(thread);
  {
    const std::lock_guard lock(owned->mutex);
    owned->stopping = true;
  }
  owned->handed.notify_one();
  owned->thread.join();
}

}  // namespace sorvadel
