#pragma once

#include <atomic>
#include <cstddef>

namespace sorvadel {

// Pieces of work that may be done in any order and at once, as the keys of
// names given out side by side: each piece reads what it likes of what
// nothing writes while they run, and writes only its own items, or what the
// pieces share by atomic operations alone.
using PieceWork = void (*)(void* context, std::size_t piece, std::size_t begin, std::size_t end);

// Calls `work(context, piece, begin, end)` once for each piece of
// `pieceItems` items of [0, count), the last perhaps shorter, numbered from
// 0 in the order of their items, and returns once every piece is done. The
// caller's thread takes pieces, and so do up to kMostHelpers threads begun
// for the purpose, as many as the cores the process may run on allow, each
// the next piece not yet taken: one slowed down leaves the rest to the
// others. The helpers hold every signal, so that each goes to the threads
// that handle it, and hand on to the process any raised on them alone
// before they end. A helper that cannot be begun leaves its share to the
// others; where the platform gives none, the caller does every piece.
// `work` must not throw.
void parallelLoop(std::size_t count, std::size_t pieceItems, PieceWork work, void* context);

// The same, for a callable `work(piece, begin, end)`.
template <typename Work>
void parallelLoop(std::size_t count, std::size_t pieceItems, Work& work) {
  parallelLoop(
      count, pieceItems,
      [](void* context, std::size_t piece, std::size_t begin, std::size_t end) {
        (*static_cast<Work*>(context))(piece, begin, end);
      },
      &work);
}

// Told, on the caller's thread, that a piece is done.
using PieceDone = void (*)(void* context, std::size_t piece);

// parallelLoop with no more than `mostHelpers` helpers, which also calls
// `handOn(context, piece)` on the caller's thread for each piece once it is
// done, in the order of the pieces: the first, then the second, and so on,
// while the pieces after it go on. The first piece is the caller's; after
// it, the caller takes pieces too whenever the next to hand on is not yet
// done, and waits for it only once none is left to take. Each piece's
// writes are seen by its hand-on. `handOn` must not throw.
void parallelLoopInOrder(std::size_t count, std::size_t pieceItems, std::size_t mostHelpers,
                         PieceWork work, PieceDone handOn, void* context);

// The same, for callables `work(piece, begin, end)` and `handOn(piece)`.
template <typename Work, typename HandOn>
void parallelLoopInOrder(std::size_t count, std::size_t pieceItems, std::size_t mostHelpers,
                         Work& work, HandOn& handOn) {
  struct Both {
    Work& work;
    HandOn& handOn;
  } both{work, handOn};
  parallelLoopInOrder(
      count, pieceItems, mostHelpers,
      [](void* context, std::size_t piece, std::size_t begin, std::size_t end) {
        static_cast<Both*>(context)->work(piece, begin, end);
      },
      [](void* context, std::size_t piece) { static_cast<Both*>(context)->handOn(piece); }, &both);
}

// How many pieces parallelLoop cuts `count` items into.
inline std::size_t piecesOf(std::size_t count, std::size_t pieceItems) {
  return (count + pieceItems - 1) / pieceItems;
}

inline constexpr std::size_t kMostHelpers = 3;
// How many helpers parallelLoop begins at most here: kMostHelpers, fewer
// where the process may run on fewer cores, none where the platform gives
// none.
std::size_t mostHelpersHere();
// How many helpers, each on a core of its own beside the caller's, the
// process may run here, no more than `most`; none where the platform gives
// none.
std::size_t helpersHere(std::size_t most);

// The pieces of one call to parallelLoop, handed out in turn to whichever
// thread asks; shared by the platform's files.
class PieceDispenser {
 public:
  PieceDispenser(std::size_t count, std::size_t pieceItems, PieceWork work, void* context)
      : count_(count),
        pieceItems_(pieceItems),
        pieces_(piecesOf(count, pieceItems)),
        work_(work),
        context_(context) {}

  std::size_t pieces() const { return pieces_; }
  // Takes the next piece not yet taken, for the caller to do; false when
  // none is left.
  bool claim(std::size_t& piece) {
    piece = next_.fetch_add(1, std::memory_order_relaxed);
    return piece < pieces_;
  }
  void work(std::size_t piece) {
    const std::size_t begin = piece * pieceItems_;
    work_(context_, piece, begin, begin + pieceItems_ < count_ ? begin + pieceItems_ : count_);
  }
  // Does the next piece not yet taken; false when none is left.
  bool takeOne() {
    std::size_t piece;
    if (!claim(piece)) return false;
    work(piece);
    return true;
  }
  // Does pieces until none is left.
  void takeAll() {
    while (takeOne()) {
    }
  }

 private:
  std::size_t count_;
  std::size_t pieceItems_;
  std::size_t pieces_;
  PieceWork work_;
  void* context_;
  std::atomic<std::size_t> next_{0};
};

}  // namespace sorvadel
