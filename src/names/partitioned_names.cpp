#include "names/partitioned_names.h"

#include <algorithm>
#include <new>
#include <span>

namespace sorvadel {

PartitionedNames::PartitionedNames(NameSet&& set, std::size_t parts, const NameSplitter& splitter,
                                   Watcher& watcher, Foresee foresee)
    : partCount_(std::max<std::size_t>(parts, 1)),
      splitter_(splitter),
      watcher_(watcher),
      foresee_(std::move(foresee)),
      pieces_(std::make_unique<Piece[]>(kPiecesOut)),
      parts_(std::make_unique<Part[]>(partCount_)) {
  size_ = set.size();
  std::vector<NameSet> sets = std::move(set).partitioned(partCount_);
  for (std::size_t i = 0; i < partCount_; ++i) {
    Part& part = parts_[i];
    part.owner = this;
    part.number = i;
    part.set = std::move(sets[i]);
  }
  // A part whose helper cannot be begun is filled as each piece comes back.
  for (std::size_t i = 0; i < partCount_; ++i) parts_[i].helper.begin(&fillPart, &parts_[i]);
}

PartitionedNames::~PartitionedNames() {
  endHelpers();
}

void PartitionedNames::endHelpers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  handedOut_.notify_all();
  for (std::size_t i = 0; i < partCount_; ++i) parts_[i].helper.join();
}

std::vector<char>& PartitionedNames::nextPiece() {
  // The ring is full: the oldest piece out is the next to fill.
  if (piecesOut_ - takenBack_ == kPiecesOut) takeBack();
  return pieces_[piecesOut_ % kPiecesOut].bytes;
}

void PartitionedNames::handOut(std::size_t size) {
  Piece& piece = pieces_[piecesOut_ % kPiecesOut];
  piece.size = size;
  // Room for a name in every byte, before any part writes whether it kept
  // one.
  if (piece.kept.size() < size + 1) piece.kept.resize(size + 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++piecesOut_;
  }
  handedOut_.notify_all();
}

void PartitionedNames::takeBack() {
  Piece& piece = pieces_[takenBack_ % kPiecesOut];
  // A part without a helper takes the piece here, in its turn.
  for (std::size_t i = 0; i < partCount_; ++i) {
    Part& part = parts_[i];
    if (part.helper.begun()) continue;
    insertOwnNames(part, piece);
    piece.partsDone.fetch_add(1, std::memory_order_acq_rel);
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    partDone_.wait(lock,
                   [&] { return piece.partsDone.load(std::memory_order_acquire) == partCount_; });
  }
  if (outOfMemory_.load(std::memory_order_acquire)) throw std::bad_alloc();
  for (std::size_t i = 0; i < piece.names; ++i) {
    size_ += piece.kept[i];
    watcher_.inserted(size_);
  }
  noted_ = noted_ || piece.noted;
  piece.partsDone.store(0, std::memory_order_relaxed);
  ++takenBack_;
}

NameSet PartitionedNames::finish() {
  while (takenBack_ < piecesOut_) takeBack();
  endHelpers();
  std::vector<NameSet> sets;
  sets.reserve(partCount_);
  for (std::size_t i = 0; i < partCount_; ++i) sets.push_back(std::move(parts_[i].set));
  return NameSet::joined(std::move(sets));
}

void PartitionedNames::fillPart(void* context) {
  Part& part = *static_cast<Part*>(context);
  PartitionedNames& self = *part.owner;
  for (std::size_t next = 0;; ++next) {
    {
      std::unique_lock<std::mutex> lock(self.mutex_);
      waitBeside(lock, self.handedOut_, [&] { return self.piecesOut_ > next || self.ending_; });
      if (self.piecesOut_ <= next) return;
    }
    Piece& piece = self.pieces_[next % kPiecesOut];
    self.insertOwnNames(part, piece);
    if (piece.partsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == self.partCount_) {
      // Under the lock, so that the caller cannot miss it between its look
      // and its wait.
      std::lock_guard<std::mutex> lock(self.mutex_);
      self.partDone_.notify_one();
    }
  }
}

void PartitionedNames::insertOwnNames(Part& part, Piece& piece) {
  if (outOfMemory_.load(std::memory_order_relaxed)) return;
  try {
    const bool first = part.number == 0;
    const bool noted = splitter_.split(std::string_view(piece.bytes.data(), piece.size),
                                       part.pieceNames, part.scratch, first);
    const std::size_t count = part.pieceNames.size();
    if (first) {
      piece.names = count;
      piece.noted = noted;
    }
    if (part.names.size() < count) {
      part.names.resize(count);
      part.hashes.resize(count);
      part.places.resize(count);
    }
    std::size_t own = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t hash = hashName(part.pieceNames[i]);
      if (NameSet::partitionOf(hash, partCount_) != part.number) continue;
      part.names[own] = part.pieceNames[i];
      part.hashes[own] = hash;
      part.places[own] = static_cast<std::uint32_t>(i);
      ++own;
    }
    std::size_t before = part.set.size();
    std::size_t at = 0;
    part.set.insertEachHashed(std::span(part.names.data(), own), part.hashes.data(),
                              [&](std::size_t size) {
                                piece.kept[part.places[at++]] = size != before;
                                before = size;
                              });
    foreseeAfter(part, count);
  } catch (const std::bad_alloc&) {
    outOfMemory_.store(true, std::memory_order_release);
  }
}

void PartitionedNames::foreseeAfter(Part& part, std::size_t count) {
  // The set is given room for its share of the file's names once a sample
  // of them shows how many that is, as one set would be.
  const std::size_t before = part.namesSeen;
  part.namesSeen += count;
  const std::size_t lateBegin = kNamesSampled - kLateNames;
  if (before < lateBegin && part.namesSeen >= lateBegin) {
    part.distinctBeforeLate = part.set.size();
  }
  if (!foresee_ || before >= kNamesSampled || part.namesSeen < kNamesSampled) return;
  const std::size_t distinct = part.set.size() * partCount_;
  const std::size_t late = (part.set.size() - part.distinctBeforeLate) * partCount_;
  const std::size_t share = foresee_(distinct, late) / partCount_;
  const std::size_t wanted = std::min(share, NameSet::kMostReserved / partCount_);
  if (wanted > part.set.size()) part.set.reserveMore(wanted - part.set.size());
}

}  // namespace sorvadel
