#include "base/parallel_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif

namespace sorvadel {
namespace {

struct Case {
  std::size_t count;
  std::size_t pieceItems;
};
const Case kCases[] = {{0, 4}, {1, 4}, {4, 4}, {5, 4}, {1000, 7}, {1000, 1000}, {100000, 1 << 14}};

TEST(ParallelLoopTest, EveryItemIsWorkedOnceByThePieceNumberedInItsOrder) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.count << " items in pieces of " << c.pieceItems);
    // Each piece writes only its own items and its own bounds.
    std::vector<unsigned char> worked(c.count, 0);
    std::vector<std::pair<std::size_t, std::size_t>> bounds(piecesOf(c.count, c.pieceItems),
                                                            {0, 0});
    std::atomic<std::size_t> calls = 0;
    auto work = [&](std::size_t piece, std::size_t begin, std::size_t end) {
      ++calls;
      bounds.at(piece) = {begin, end};
      for (std::size_t i = begin; i < end; ++i) ++worked[i];
    };
    parallelLoop(c.count, c.pieceItems, work);
    EXPECT_EQ(calls, bounds.size());
    for (std::size_t piece = 0; piece < bounds.size(); ++piece) {
      EXPECT_EQ(bounds[piece].first, piece * c.pieceItems) << "piece " << piece;
      EXPECT_EQ(bounds[piece].second, std::min(c.count, (piece + 1) * c.pieceItems))
          << "piece " << piece;
    }
    for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(worked[i], 1) << "item " << i;
  }
}

// The second piece is the last done where helpers take the others, yet it
// is handed on second; each is handed on once, on the caller's thread, with
// the work of its piece seen. With no helper allowed, the caller does every
// piece.
TEST(ParallelLoopTest, PiecesAreHandedOnInTheirOrderEachOnceItsWorkIsDone) {
  for (const std::size_t mostHelpers : {kMostHelpers, std::size_t{0}}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << c.count << " items in pieces of " << c.pieceItems << ", "
                                      << mostHelpers << " helpers at most");
      const std::thread::id caller = std::this_thread::get_id();
      std::vector<unsigned char> worked(c.count, 0);
      std::atomic<int> byOthers = 0;
      auto work = [&](std::size_t piece, std::size_t begin, std::size_t end) {
        if (piece == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (std::this_thread::get_id() != caller) ++byOthers;
        for (std::size_t i = begin; i < end; ++i) ++worked[i];
      };
      std::vector<std::size_t> handedOn;
      auto handOn = [&](std::size_t piece) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        const std::size_t begin = piece * c.pieceItems;
        for (std::size_t i = begin; i < std::min(c.count, begin + c.pieceItems); ++i)
          ASSERT_EQ(worked[i], 1) << "item " << i << " of piece " << piece;
        handedOn.push_back(piece);
      };
      parallelLoopInOrder(c.count, c.pieceItems, mostHelpers, work, handOn);
      std::vector<std::size_t> inOrder(piecesOf(c.count, c.pieceItems));
      for (std::size_t piece = 0; piece < inOrder.size(); ++piece) inOrder[piece] = piece;
      EXPECT_EQ(handedOn, inOrder);
      if (mostHelpers == 0) {
        EXPECT_EQ(byOthers, 0);
      }
    }
  }
}

#if !defined(_WIN32)
std::atomic<int> signalsHandled = 0;
void countSignal(int) {
  ++signalsHandled;
}

// The caller stays on the first piece it takes until a helper has taken
// another; a helper raises SIGUSR1 on itself alone, which it blocks, and
// must hand it on to the process before it ends, or it is lost with it.
TEST(ParallelLoopTest,
     HelpersTakeWhatTheBusyCallerLeavesBlockEndingSignalsAndHandOnThoseRaisedOnThem) {
  if (mostHelpersHere() == 0) GTEST_SKIP() << "one core to run on: no helper is begun";
  try {
    std::thread([] {}).join();
  } catch (const std::system_error&) {
    GTEST_SKIP() << "no thread can be begun here";
  }
  struct sigaction counting {
  }, before{};
  counting.sa_handler = countSignal;
  sigemptyset(&counting.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &counting, &before), 0);
  signalsHandled = 0;
  const std::thread::id caller = std::this_thread::get_id();
  sigset_t callerBefore;
  pthread_sigmask(SIG_BLOCK, nullptr, &callerBefore);
  std::atomic<bool> callerWaited = false;
  std::atomic<int> byHelpers = 0;
  std::atomic<int> helpersBlockingAll = 0;
  auto work = [&](std::size_t, std::size_t, std::size_t) {
    if (std::this_thread::get_id() == caller) {
      if (callerWaited.exchange(true)) return;
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (byHelpers == 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return;
    }
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    bool holdsAll = true;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
      holdsAll = holdsAll && sigismember(&mask, signal) == 1;
    }
    if (holdsAll) ++helpersBlockingAll;
    if (byHelpers++ == 0) pthread_kill(pthread_self(), SIGUSR1);
  };
  parallelLoop(8, 1, work);
  // The process takes the signal handed on at its next return from the
  // system, on the caller's thread, the one that does not hold it.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (signalsHandled == 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_GT(byHelpers, 0) << "no piece was taken by a helper";
  EXPECT_EQ(helpersBlockingAll, byHelpers);
  EXPECT_EQ(signalsHandled, 1) << "the signal raised on a helper reaches the process once";
  sigset_t callerAfter;
  pthread_sigmask(SIG_BLOCK, nullptr, &callerAfter);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
    EXPECT_EQ(sigismember(&callerAfter, signal), sigismember(&callerBefore, signal))
        << "the caller's own mask is as it was, for signal " << signal;
  }
}
#endif

}  // namespace
}  // namespace sorvadel
