#include <pthread.h>

#include <algorithm>
#include <thread>

#include "names/small_stack_thread.h"
#include "names/work_in_pieces.h"

namespace sorvadel {
namespace {

void* takeAll(void* dispenser) {
  static_cast<PieceDispenser*>(dispenser)->takeAll();
  return nullptr;
}

}  // namespace

void workInPieces(std::size_t count, std::size_t pieceItems, PieceWork work, void* context) {
  PieceDispenser dispenser(count, pieceItems, work, context);
  // A core of its own for each; with none, a helper would only take turns.
  const std::size_t cores = std::thread::hardware_concurrency();
  const std::size_t wanted =
      std::min({kMostHelpers, dispenser.pieces() > 0 ? dispenser.pieces() - 1 : 0,
                cores > 1 ? cores - 1 : 0});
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
