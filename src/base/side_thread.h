#pragma once

#include <chrono>
#include <memory>

namespace sorvadel {

// A thread beside the run's own, for work that waits on the system or does
// a piece of the run's. It is begun with a stack of 128 KiB, since such
// work calls the system or runs plain loops, and a stack of the default
// size would take address space that a limit on it may want for the names;
// and with every ending signal blocked, so that each one sent to the
// process goes to the run's thread, whose cleanup takes it. One sent to
// this thread alone is handed on to the process whenever the thread wakes
// from a wait (`waitBeside`) and as its work ends. Joined when this goes
// away.
class SideThread {
 public:
  using Work = void (*)(void* context);
  // How long a wait on the side lasts at most before it hands on a signal.
  static constexpr std::chrono::milliseconds kWake{20};

  SideThread();
  ~SideThread();
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;

  // Begins work(context). False where no thread can be begun (the system
  // or the memory has none to spare; on Windows, where this compiler's
  // threads need a layer the tool does without): the caller then does the
  // work on its own thread, or goes without it.
  bool begin(Work work, void* context);
  bool begun() const { return handle_ != nullptr; }
  // Waits for the work to end; nothing when none was begun.
  void join();

  // Hands on to the process every ending signal pending on the calling
  // thread alone, so that none sent to a side thread is lost.
  static void handOnSignals();

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// Waits on `condition` under `lock` until `ready()`, as a side thread's
// loop does: woken at least every SideThread::kWake to hand on a signal
// sent to it alone.
template <typename Lock, typename Condition, typename Ready>
void waitBeside(Lock& lock, Condition& condition, Ready ready) {
  while (!condition.wait_for(lock, SideThread::kWake, ready)) SideThread::handOnSignals();
}

}  // namespace sorvadel
