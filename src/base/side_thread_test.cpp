/*
 * Checks a side thread against real signals sent to this process, on systems with POSIX threads.
 * One test parks a thread in `waitBeside`, reads the mask it recorded, sends it SIGTERM directly,
 * and counts what the process's handler takes before the thread is told to stop. The other joins a
 * thread that was never begun.
 */
#include "base/side_thread.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sorvadel {
namespace {

std::atomic<int> signalsTaken = 0;
void takeSignal(int) {
  signalsTaken.fetch_add(1);
}

struct Waiter {
  std::mutex mutex;
  std::condition_variable woken;
  bool stopping = false;
  std::atomic<bool> waiting = false;
  pthread_t thread{};
  sigset_t mask{};

  static void enter(void* self) { static_cast<Waiter*>(self)->waitUntilStopped(); }

  void waitUntilStopped() {
    // With a null set this only reads the mask the thread was started with.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    thread = pthread_self();
    std::unique_lock lock(mutex);
    // Set after `mask` and `thread` are written, so that a test that sees it true may read both
    // without the lock.
    waiting = true;
    waitBeside(lock, woken, [this] { return stopping; });
  }
};

// The thread blocks every ending signal, not those that stop a job; and
// one sent to it alone while it waits reaches the process, whose thread
// takes it, without waiting for the side thread to end.
TEST(SideThreadTest, BlocksEndingSignalsAndHandsOnThoseSentToItAlone) {
  struct sigaction taking {
  }, before{};
  taking.sa_handler = takeSignal;
  sigemptyset(&taking.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &taking, &before), 0);
  signalsTaken = 0;
  sigset_t callerBefore;
  pthread_sigmask(SIG_BLOCK, nullptr, &callerBefore);
  // Declared before `side`, so that it outlives the thread: `side` is destroyed first, and joins.
  Waiter waiter;
  SideThread side;
  if (!side.begin(&Waiter::enter, &waiter)) {
    sigaction(SIGTERM, &before, nullptr);
    GTEST_SKIP() << "no thread can be begun here";
  }
  while (!waiter.waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // From here to the stop, a check that returned early would leave `side` joining a thread nobody
  // has told to stop.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGBUS}) {
    EXPECT_EQ(sigismember(&waiter.mask, signal), 1) << "blocks signal " << signal;
  }
  for (const int signal : {SIGTSTP, SIGTTOU, SIGCONT}) {
    EXPECT_EQ(sigismember(&waiter.mask, signal), 0) << "leaves signal " << signal;
  }
  pthread_kill(waiter.thread, SIGTERM);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (signalsTaken == 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(signalsTaken, 1) << "taken by the process while the side thread still waits";
  {
    const std::lock_guard lock(waiter.mutex);
    waiter.stopping = true;
  }
  waiter.woken.notify_one();
  side.join();
  EXPECT_FALSE(side.begun());
  // Put back only after the join, since the thread hands on signals once more as its work ends.
  sigaction(SIGTERM, &before, nullptr);
  sigset_t callerAfter;
  pthread_sigmask(SIG_BLOCK, nullptr, &callerAfter);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EQ(sigismember(&callerAfter, signal), sigismember(&callerBefore, signal))
        << "the caller's own mask is as it was, for signal " << signal;
  }
}

TEST(SideThreadTest, JoiningWhatWasNeverBegunReturnsAtOnce) {
  SideThread side;
  side.join();
  EXPECT_FALSE(side.begun());
}

}  // namespace
}  // namespace sorvadel
#endif  // POSIX threads
