#include "names/work_in_pieces.h"

namespace sorvadel {

// No helpers here: the caller does every piece.
std::size_t mostHelpersHere() {
  return 0;
}

void workInPieces(std::size_t count, std::size_t pieceItems, PieceWork work, void* context) {
  PieceDispenser(count, pieceItems, work, context).takeAll();
}

}  // namespace sorvadel
