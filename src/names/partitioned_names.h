#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/side_thread.h"
#include "names/name_set.h"

namespace sorvadel {

// Cuts a piece of a file into its names, as the file's reader would; called
// on several threads at once, so it keeps nothing of its own.
class NameSplitter {
 public:
  // Sets `names` to the names of `bytes`, in order, no more than one a line
  // (an LF ends a line; the bytes after the last one make one more): views
  // of `bytes`, or of `scratch`, which it may use as it likes. Returns whether the piece holds
  // a line the reader takes note of (see PartitionedNames::noted); asked
  // only where `note` is true.
  virtual bool split(std::string_view bytes, std::vector<std::string_view>& names,
                     std::string& scratch, bool note) const = 0;

 protected:
  ~NameSplitter() = default;
};

// Fills a set with a file's names on several threads at once: the set is
// shared out by hash among parts (NameSet::partitioned), and helpers fill
// them side by side. The caller hands out the file's bytes in order, a piece
// at a time. Each piece is cut into stretches of whole lines; any thread
// cuts a stretch into names (NameSplitter) and hashes them, for all the
// parts. Once every stretch of a piece is cut, any thread free to take a
// part inserts that part's names of the piece, in the file's order, and
// takes the parts' pieces in that order, so that each part keeps the first
// spelling of a name, as one set would. Once every part is done with a
// piece, the caller is told, name by name and in order, the size the parts
// have together after it: the very counts one set would have given,
// whatever the number of parts or helpers. Work is taken, not given, so
// that a helper slowed down leaves more to the others; the caller takes
// some too while it waits, and with no helper it does it all.
class PartitionedNames {
 public:
  // Told, for a run of names in the file's order, whether each one grew the
  // parts, and their size before the first.
  class Watcher {
   public:
    virtual void inserted(std::span<const std::uint8_t> added, std::size_t size) = 0;

   protected:
    ~Watcher() = default;
  };
  // How many distinct names the file holds, foreseen from how many of its
  // first kNamesSampled names were distinct, and how many of the last
  // kLateNames of those; 0 to foresee nothing. Called on the helpers, so it
  // must read only what no thread writes by then.
  using Foresee = std::function<std::size_t(std::size_t distinct, std::size_t lateDistinct)>;
  static constexpr std::size_t kNamesSampled = 1 << 16;
  static constexpr std::size_t kLateNames = kNamesSampled / 4;

  // How many pieces may be out at once: with pieces of a fixed size, the
  // memory they take is fixed, whatever the file.
  static constexpr std::size_t kPiecesOut = 16;
  // A piece larger than this, as one that holds a long line, is done with
  // before the next is filled, and its memory given back, so that the
  // pieces hold no more than one such line at a time.
  static constexpr std::size_t kLargePiece = 1 << 20;

  // Shares out `set`, which excluding() made or is empty, among `parts`
  // parts of at least 1, and begins up to `helpers` helpers.
  PartitionedNames(NameSet&& set, std::size_t parts, std::size_t helpers,
                   const NameSplitter& splitter, Watcher& watcher, Foresee foresee = nullptr);
  // Ends the helpers, with the names not yet told left out.
  ~PartitionedNames();
  PartitionedNames(const PartitionedNames&) = delete;
  PartitionedNames& operator=(const PartitionedNames&) = delete;

  // The memory of the next piece, to be filled with its `size` bytes and
  // handed out; the watcher may be told of earlier names first. Throws
  // std::bad_alloc where a part ran out of memory.
  std::vector<char>& nextPiece();
  void handOut(std::size_t size);
  // Tells the watcher of every name not yet told, and gives the parts back
  // as one set (NameSet::joined). Throws std::bad_alloc as nextPiece()
  // does.
  NameSet finish();
  // Once finished: whether the splitter took note of a piece.
  bool noted() const { return noted_; }

 private:
  // A part's names of a stretch: each name, its hash and its place.
  struct Share {
    std::vector<std::string_view> names;
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint32_t> places;
    void clear() {
      names.clear();
      hashes.clear();
      places.clear();
    }
  };
  // One stretch of a piece, cut into names by one thread for all the parts.
  struct Stretch {
    std::size_t begin = 0;
    std::size_t end = 0;
    // Where its names' flags begin in the piece's `kept`.
    std::size_t keptAt = 0;
    std::string scratch;
    std::vector<std::string_view> names;
    bool noted = false;
    std::unique_ptr<Share[]> shares;
  };
  struct Piece {
    std::vector<char> bytes;
    std::size_t size = 0;
    std::unique_ptr<Stretch[]> stretches;
    // Of each name, at its stretch's `keptAt` and its place in it, whether
    // its part kept it: each byte is written by the one part the name
    // belongs to.
    std::vector<std::uint8_t> kept;
    // The next stretch to take, kStretches while the piece is not out.
    std::atomic<std::size_t> stretchesTaken{0};
    std::atomic<std::size_t> stretchesCut{0};
    std::atomic<std::size_t> partsDone{0};
  };
  struct Part {
    NameSet set;
    // Whether a thread has the part, and the next piece it is to take:
    // only the thread that has it reads or writes the rest.
    std::atomic<bool> taken{false};
    std::atomic<std::size_t> nextPiece{0};
    // How many names of the file it has gone through, and its size once
    // the late ones of the sample began.
    std::size_t namesSeen = 0;
    std::size_t distinctBeforeLate = 0;
  };

  // A helper's work: whatever there is, until no more comes.
  static void help(void* self);
  // Takes one thing to do, if there is one, and does it: a part whose next
  // piece is cut, else a stretch not yet taken. False when nothing is free.
  bool takeWork();
  bool takePart(std::size_t part);
  bool takeStretch();
  bool partReady(std::size_t part) const;
  bool workFree() const;
  void cutStretch(Piece& piece, std::size_t stretch);
  void insertOwnNames(std::size_t part, Piece& piece);
  void foreseeAfter(Part& part, std::size_t count);
  // Wakes whoever waits for work or for a piece to be done.
  void tellProgress();
  // Waits for every part to be done with the oldest piece out, and tells
  // the watcher of its names.
  void takeBack();
  void endHelpers();

  std::size_t partCount_;
  std::size_t stretchCount_;
  const NameSplitter& splitter_;
  Watcher& watcher_;
  Foresee foresee_;
  std::unique_ptr<Piece[]> pieces_;
  std::unique_ptr<Part[]> parts_;
  std::size_t helperCount_;
  std::unique_ptr<SideThread[]> helpers_;
  std::size_t size_ = 0;
  std::size_t takenBack_ = 0;
  bool noted_ = false;

  std::mutex mutex_;
  std::condition_variable progress_;
  // The pieces handed out so far, and whether no more come: changed under
  // mutex_, so that no wait misses a change, and read anywhere.
  std::atomic<std::size_t> piecesOut_{0};
  std::atomic<std::size_t> piecesTakenBack_{0};
  std::atomic<bool> ending_{false};
  std::atomic<bool> outOfMemory_{false};
};

}  // namespace sorvadel
