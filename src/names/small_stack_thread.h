#pragma once

// POSIX only: for the threads of the platform's own files.
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>

namespace sorvadel {

// Begins `enter(argument)` on a thread of a stack of 128 KiB, joinable, and
// returns whether it was begun. The tool's threads on the side call the
// system or run a sort's plain loops: a stack of the default size would
// take address space that a limit on it may want for the names. The new
// thread starts with the caller's signal mask, which the caller sets around
// this call.
inline bool beginSmallStackThread(pthread_t& thread, void* (*enter)(void*), void* argument) {
  constexpr std::size_t kStack = std::size_t{128} << 10;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, std::max<std::size_t>(PTHREAD_STACK_MIN, kStack));
  const bool begun = pthread_create(&thread, &attributes, enter, argument) == 0;
  pthread_attr_destroy(&attributes);
  return begun;
}

// Holds every signal on the calling thread while it lives, so that a thread
// begun meanwhile starts with them all held and keeps them so: each signal
// then goes to a thread that either handles it or holds it back while it
// must, and one sent to such a thread alone, by its own id, stays pending
// on it.
class AllSignalsHeld {
 public:
  AllSignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~AllSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  AllSignalsHeld(const AllSignalsHeld&) = delete;
  AllSignalsHeld& operator=(const AllSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Takes every signal of `signals` pending on the calling thread, or on the
// process while this thread holds it back, and sends each to the process
// again: so that one raised on a thread that holds it, as it ends, reaches a
// thread that handles it rather than ending with it.
inline void passOnPendingSignals(const sigset_t& signals) {
  const timespec none{0, 0};
  // Taken first, all of them, then sent: one that was the process's own is
  // sent back to it, and must not be taken again.
  sigset_t taken;
  sigemptyset(&taken);
  for (int signalNumber; (signalNumber = ::sigtimedwait(&signals, nullptr, &none)) > 0;) {
    sigaddset(&taken, signalNumber);
  }
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (sigismember(&taken, signalNumber) == 1) ::kill(::getpid(), signalNumber);
  }
}

}  // namespace sorvadel
