/*
 * Meets the parallel loop interface on one thread, by draining a PieceDispenser in a plain loop.
 */
#include "base/parallel_loop.h"

namespace sorvadel {

// No helpers here: the caller does every piece, in order.
std::size_t mostHelpersHere() {
  return 0;
}

std::size_t helpersHere(std::size_t) {
  return 0;
}

void parallelLoop(std::size_t count, std::size_t pieceItems, PieceWork work, void* context) {
  PieceDispenser(count, pieceItems, work, context).takeAll();
}

void parallelLoopInOrder(std::size_t count, std::size_t pieceItems, std::size_t, PieceWork work,
                         PieceDone handOn, void* context) {
  PieceDispenser dispenser(count, pieceItems, work, context);
  // takeOne does not say which piece it did; `piece` matches because only this thread claims, from
  // 0 up. Five items in pieces of 4 give [0, 4), hand-on 0, [4, 5), hand-on 1.
  for (std::size_t piece = 0; dispenser.takeOne(); ++piece) handOn(context, piece);
}

}  // namespace sorvadel
