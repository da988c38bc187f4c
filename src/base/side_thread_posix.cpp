#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <new>

#include "base/ending_signals.h"
#include "base/side_thread.h"

namespace sorvadel {

struct SideThread::Handle {
  pthread_t thread;
  Work work;
  void* context;

  static void* enter(void* handle) {
    Handle& self = *static_cast<Handle*>(handle);
    self.work(self.context);
    handOnSignals();
    return nullptr;
  }
};

SideThread::SideThread() = default;

SideThread::~SideThread() {
  join();
}

bool SideThread::begin(Work work, void* context) {
  constexpr std::size_t kStack = std::size_t{128} << 10;
  std::unique_ptr<Handle> handle(new (std::nothrow) Handle{{}, work, context});
  if (!handle) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, std::max<std::size_t>(PTHREAD_STACK_MIN, kStack));
  // The thread starts with the mask of the thread that begins it.
  const sigset_t ending = endingSignalSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  const bool begun =
      pthread_create(&handle->thread, &attributes, &Handle::enter, handle.get()) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  if (begun) handle_ = std::move(handle);
  return begun;
}

void SideThread::join() {
  if (!handle_) return;
  pthread_join(handle_->thread, nullptr);
  handle_.reset();
}

void SideThread::handOnSignals() {
  const sigset_t ending = endingSignalSet();
  const timespec none{0, 0};
  // Taken first, all of them, then sent: one that was the process's own is
  // sent back to it, and must not be taken again.
  sigset_t taken;
  sigemptyset(&taken);
  for (int signalNumber; (signalNumber = ::sigtimedwait(&ending, nullptr, &none)) > 0;) {
    sigaddset(&taken, signalNumber);
  }
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (sigismember(&taken, signalNumber) == 1) ::kill(::getpid(), signalNumber);
  }
}

}  // namespace sorvadel
