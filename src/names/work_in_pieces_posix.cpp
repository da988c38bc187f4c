#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <thread>

#include "names/small_stack_thread.h"
#include "names/work_in_pieces.h"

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

void* takeAll(void* dispenser) {
  static_cast<PieceDispenser*>(dispenser)->takeAll();
  sigset_t all;
  sigfillset(&all);
  passOnPendingSignals(all);
  return nullptr;
}

}  // namespace

std::size_t mostHelpersHere() {
  // A core of its own for each; with none, a helper would only take turns.
  const std::size_t cores = coresToRunOn();
  return std::min(kMostHelpers, cores > 1 ? cores - 1 : 0);
}

void workInPieces(std::size_t count, std::size_t pieceItems, PieceWork work, void* context) {
  PieceDispenser dispenser(count, pieceItems, work, context);
  const std::size_t wanted =
      std::min(mostHelpersHere(), dispenser.pieces() > 0 ? dispenser.pieces() - 1 : 0);
  pthread_t helpers[kMostHelpers];
  std::size_t begun = 0;
  {
    const AllSignalsHeld held;  // the helpers keep them held
    while (begun < wanted && beginSmallStackThread(helpers[begun], &takeAll, &dispenser)) ++begun;
  }
  dispenser.takeAll();
  for (std::size_t i = 0; i < begun; ++i) pthread_join(helpers[i], nullptr);
}

}  // namespace sorvadel
