#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
  // Sets `names` to the names of `bytes`, in order, no more of them than
  // bytes and one: views of `bytes`, or of `scratch`, which it may use as it
  // likes. Returns whether the piece holds
  // a line the reader takes note of (see PartitionedNames::noted); asked
  // only where `note` is true.
  virtual bool split(std::string_view bytes, std::vector<std::string_view>& names,
                     std::string& scratch, bool note) const = 0;

 protected:
  ~NameSplitter() = default;
};

// Fills a set with a file's names on several threads at once: the set is
// shared out by hash (NameSet::partitioned), and each part is filled by a
// helper of its own. The caller hands out the file's bytes in order, a piece
// at a time; every helper cuts each piece into names (NameSplitter) and
// inserts only its own part's, so that each part keeps the first spelling of
// a name, as one set would. Once every part is done with a piece, the
// caller is told, name by name and in order, the size the parts have
// together after it: the very counts one set would have given, whatever the
// number of parts. A part whose helper cannot be begun is filled on the
// caller's thread, at the same point.
class PartitionedNames {
 public:
  // Told the size after each name, in the file's order.
  class Watcher {
   public:
    virtual void inserted(std::size_t size) = 0;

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

  // Shares out `set`, which excluding() made or is empty, among `parts`
  // parts of at least 1.
  PartitionedNames(NameSet&& set, std::size_t parts, const NameSplitter& splitter, Watcher& watcher,
                   Foresee foresee = nullptr);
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
  struct Piece {
    std::vector<char> bytes;
    std::size_t size = 0;
    // Of each name, whether its part kept it: each byte is written by the
    // one part the name belongs to.
    std::vector<std::uint8_t> kept;
    // Set by the first part alone.
    std::size_t names = 0;
    bool noted = false;
    std::atomic<std::size_t> partsDone{0};
  };
  struct Part {
    PartitionedNames* owner = nullptr;
    std::size_t number = 0;
    NameSet set;
    SideThread helper;
    std::string scratch;
    std::vector<std::string_view> pieceNames;
    // Its own names of the piece at hand, their hashes and their places.
    std::vector<std::string_view> names;
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint32_t> places;
    // How many names of the file it has gone through, and its size once
    // the late ones of the sample began.
    std::size_t namesSeen = 0;
    std::size_t distinctBeforeLate = 0;
  };

  // A helper's work: each piece in turn, as it is handed out, until the
  // last.
  static void fillPart(void* part);
  void insertOwnNames(Part& part, Piece& piece);
  void foreseeAfter(Part& part, std::size_t namesBefore);
  // Waits for every part to be done with the oldest piece out, and tells
  // the watcher of its names.
  void takeBack();
  void endHelpers();

  std::size_t partCount_;
  const NameSplitter& splitter_;
  Watcher& watcher_;
  Foresee foresee_;
  std::unique_ptr<Piece[]> pieces_;
  std::unique_ptr<Part[]> parts_;
  std::size_t size_ = 0;
  std::size_t takenBack_ = 0;
  bool noted_ = false;

  std::mutex mutex_;
  std::condition_variable handedOut_;
  std::condition_variable partDone_;
  // Under mutex_: the pieces handed out so far, and whether no more come.
  std::size_t piecesOut_ = 0;
  bool ending_ = false;
  std::atomic<bool> outOfMemory_{false};
};

}  // namespace sorvadel
