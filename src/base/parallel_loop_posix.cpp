#include <sched.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "base/parallel_loop.h"
#include "base/side_thread.h"

namespace sorvadel {
namespace {

// The cores this process may run on: fewer than the machine has where it
// is bound to some (`taskset`, a container's set of cores).
std::size_t coresToRunOn() {
#if defined(__linux__)
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0)
    return static_cast<std::size_t>(CPU_COUNT(&cores));
#endif
  return std::thread::hardware_concurrency();
}

void takeAll(void* dispenser) {
  static_cast<PieceDispenser*>(dispenser)->takeAll();
}

// Begins helpers that take pieces from `dispenser`, no more than
// `mostHelpers`, nor than all but one of them would keep busy, runs
// `callersPart` on this thread, and returns once the helpers have ended.
template <typename CallersPart>
void withHelpers(PieceDispenser& dispenser, std::size_t mostHelpers, CallersPart&& callersPart) {
  const std::size_t wanted = std::min(
      {mostHelpers, mostHelpersHere(), dispenser.pieces() > 0 ? dispenser.pieces() - 1 : 0});
  SideThread helpers[kMostHelpers];
  for (std::size_t begun = 0; begun < wanted && helpers[begun].begin(&takeAll, &dispenser);) {
    ++begun;
  }
  callersPart();
  for (SideThread& helper : helpers) helper.join();
}

// The pieces of a call to parallelLoopInOrder, each of which says that it
// is done once its work is.
struct InOrder {
  PieceWork work;
  void* context;
  std::unique_ptr<std::atomic<bool>[]> done;

  static void doPiece(void* inOrder, std::size_t piece, std::size_t begin, std::size_t end) {
    InOrder& self = *static_cast<InOrder*>(inOrder);
    self.work(self.context, piece, begin, end);
    self.done[piece].store(true, std::memory_order_release);
  }
};

}  // namespace

std::size_t mostHelpersHere() {
  return helpersHere(kMostHelpers);
}

std::size_t helpersHere(std::size_t most) {
  // A core of its own for each; with none, a helper would only take turns.
  const std::size_t cores = coresToRunOn();
  return std::min(most, cores > 1 ? cores - 1 : 0);
}

void parallelLoop(std::size_t count, std::size_t pieceItems, PieceWork work, void* context) {
  PieceDispenser dispenser(count, pieceItems, work, context);
  withHelpers(dispenser, kMostHelpers, [&] { dispenser.takeAll(); });
}

void parallelLoopInOrder(std::size_t count, std::size_t pieceItems, std::size_t mostHelpers,
                         PieceWork work, PieceDone handOn, void* context) {
  const std::size_t pieces = piecesOf(count, pieceItems);
  InOrder inOrder{work, context, std::make_unique<std::atomic<bool>[]>(pieces)};
  PieceDispenser dispenser(count, pieceItems, &InOrder::doPiece, &inOrder);
  // The first piece is this thread's, so that the first hand-on waits on
  // no helper's start.
  std::size_t first;
  if (!dispenser.claim(first)) return;
  withHelpers(dispenser, mostHelpers, [&] {
    dispenser.work(first);
    bool noneLeft = false;
    for (std::size_t next = 0; next < pieces; ++next) {
      while (!inOrder.done[next].load(std::memory_order_acquire)) {
        if (!noneLeft) {
          noneLeft = !dispenser.takeOne();
        } else {
          sched_yield();  // a helper is at work on it
        }
      }
      handOn(context, next);
    }
  });
}

}  // namespace sorvadel
