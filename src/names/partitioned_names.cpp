#include "names/partitioned_names.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

namespace sorvadel {

PartitionedNames::PartitionedNames(NameSet&& set, std::size_t parts, std::size_t helpers,
                                   const NameSplitter& splitter, Watcher& watcher, Foresee foresee)
    : partCount_(std::max<std::size_t>(parts, 1)),
      stretchCount_(std::max<std::size_t>(helpers, 1)),
      splitter_(splitter),
      watcher_(watcher),
      foresee_(std::move(foresee)),
      pieces_(std::make_unique<Piece[]>(kPiecesOut)),
      parts_(std::make_unique<Part[]>(partCount_)),
      helperCount_(helpers),
      helpers_(std::make_unique<SideThread[]>(helpers)) {
  for (std::size_t i = 0; i < kPiecesOut; ++i) {
    Piece& piece = pieces_[i];
    piece.stretches = std::make_unique<Stretch[]>(stretchCount_);
    for (std::size_t j = 0; j < stretchCount_; ++j) {
      piece.stretches[j].shares = std::make_unique<Share[]>(partCount_);
    }
    piece.stretchesTaken.store(stretchCount_, std::memory_order_relaxed);
  }
  size_ = set.size();
  std::vector<NameSet> sets = std::move(set).partitioned(partCount_);
  for (std::size_t i = 0; i < partCount_; ++i) parts_[i].set = std::move(sets[i]);
  // A helper that cannot be begun leaves its share to the others, and the
  // caller.
  for (std::size_t i = 0; i < helperCount_; ++i) helpers_[i].begin(&help, this);
}

PartitionedNames::~PartitionedNames() {
  endHelpers();
}

void PartitionedNames::endHelpers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_.store(true, std::memory_order_release);
  }
  progress_.notify_all();
  for (std::size_t i = 0; i < helperCount_; ++i) helpers_[i].join();
}

void PartitionedNames::tellProgress() {
  // Taken and let go, so that a thread between its look and its wait
  // cannot miss what changed before.
  { std::lock_guard<std::mutex> lock(mutex_); }
  progress_.notify_all();
}

std::vector<char>& PartitionedNames::nextPiece() {
  // The ring is full: the oldest piece out is the next to fill.
  const std::size_t out = piecesOut_.load(std::memory_order_relaxed);
  if (out > takenBack_ && pieces_[(out - 1) % kPiecesOut].size > kLargePiece) {
    while (takenBack_ < out) takeBack();
  } else if (out - takenBack_ == kPiecesOut) {
    takeBack();
  }
  return pieces_[out % kPiecesOut].bytes;
}

void PartitionedNames::handOut(std::size_t size) {
  const std::size_t out = piecesOut_.load(std::memory_order_relaxed);
  Piece& piece = pieces_[out % kPiecesOut];
  piece.size = size;
  const char* const bytes = piece.bytes.data();
  // A large piece holds a long line and few others: its names are counted
  // by its lines, not its bytes.
  const bool large = size > kLargePiece;
  std::size_t counted = 0;
  std::size_t linesCounted = 0;
  // How many names the bytes before `at` can hold, `at` never behind the
  // last asked for.
  const auto linesBefore = [&](std::size_t at) {
    if (!large) return at;
    linesCounted += static_cast<std::size_t>(std::count(bytes + counted, bytes + at, '\n'));
    counted = at;
    return linesCounted;
  };
  // Stretches of about the same size, each ending after an LF.
  std::size_t begin = 0;
  for (std::size_t i = 0; i < stretchCount_; ++i) {
    std::size_t end = std::max(begin, size / stretchCount_ * (i + 1));
    if (i + 1 == stretchCount_) end = size;
    if (end < size) {
      const void* lineFeed = std::memchr(bytes + end, '\n', size - end);
      end = lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes) + 1
                     : size;
    }
    piece.stretches[i].begin = begin;
    piece.stretches[i].keptAt = linesBefore(begin);
    piece.stretches[i].end = end;
    begin = end;
  }
  // Room for a name in every line, before any part writes whether it kept
  // one.
  const std::size_t lines = linesBefore(size) + 1;
  if (piece.kept.size() < lines) piece.kept.resize(lines);
  piece.stretchesTaken.store(0, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    piecesOut_.store(out + 1, std::memory_order_release);
  }
  progress_.notify_all();
}

bool PartitionedNames::partReady(std::size_t part) const {
  // A piece a part has yet to take cannot be taken back, so its place in
  // the ring holds it.
  const std::size_t next = parts_[part].nextPiece.load(std::memory_order_acquire);
  return next < piecesOut_.load(std::memory_order_acquire) &&
         pieces_[next % kPiecesOut].stretchesCut.load(std::memory_order_acquire) == stretchCount_;
}

bool PartitionedNames::workFree() const {
  for (std::size_t i = 0; i < partCount_; ++i) {
    if (!parts_[i].taken.load(std::memory_order_acquire) && partReady(i)) return true;
  }
  const std::size_t out = piecesOut_.load(std::memory_order_acquire);
  for (std::size_t p = piecesTakenBack_.load(std::memory_order_acquire); p < out; ++p) {
    if (pieces_[p % kPiecesOut].stretchesTaken.load(std::memory_order_acquire) < stretchCount_)
      return true;
  }
  return false;
}

bool PartitionedNames::takeWork() {
  // Parts first, so that the oldest piece is soonest done with.
  for (std::size_t i = 0; i < partCount_; ++i) {
    if (takePart(i)) return true;
  }
  return takeStretch();
}

bool PartitionedNames::takePart(std::size_t number) {
  Part& part = parts_[number];
  bool took = false;
  // Looked at again once let go: a piece cut meanwhile found it taken.
  while (partReady(number) && !part.taken.exchange(true, std::memory_order_acquire)) {
    while (partReady(number)) {
      const std::size_t next = part.nextPiece.load(std::memory_order_relaxed);
      Piece& piece = pieces_[next % kPiecesOut];
      insertOwnNames(number, piece);
      part.nextPiece.store(next + 1, std::memory_order_release);
      if (piece.partsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == partCount_) {
        tellProgress();
      }
      took = true;
    }
    part.taken.store(false, std::memory_order_release);
  }
  return took;
}

bool PartitionedNames::takeStretch() {
  const std::size_t out = piecesOut_.load(std::memory_order_acquire);
  for (std::size_t p = piecesTakenBack_.load(std::memory_order_acquire); p < out; ++p) {
    // The place may hold a later piece by now, whose stretches are as good
    // to take, or one not yet out, whose stretches are all taken.
    Piece& piece = pieces_[p % kPiecesOut];
    if (piece.stretchesTaken.load(std::memory_order_relaxed) >= stretchCount_) continue;
    const std::size_t stretch = piece.stretchesTaken.fetch_add(1, std::memory_order_acq_rel);
    if (stretch >= stretchCount_) continue;
    cutStretch(piece, stretch);
    return true;
  }
  return false;
}

void PartitionedNames::help(void* context) {
  PartitionedNames& self = *static_cast<PartitionedNames*>(context);
  while (!self.ending_.load(std::memory_order_acquire)) {
    if (self.takeWork()) continue;
    std::unique_lock<std::mutex> lock(self.mutex_);
    waitBeside(lock, self.progress_,
               [&] { return self.ending_.load(std::memory_order_acquire) || self.workFree(); });
  }
}

void PartitionedNames::takeBack() {
  Piece& piece = pieces_[takenBack_ % kPiecesOut];
  const auto done = [&] { return piece.partsDone.load(std::memory_order_acquire) == partCount_; };
  while (!done()) {
    if (takeWork()) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    progress_.wait(lock, [&] { return done() || workFree(); });
  }
  if (outOfMemory_.load(std::memory_order_acquire)) throw std::bad_alloc();
  for (std::size_t i = 0; i < stretchCount_; ++i) {
    const Stretch& stretch = piece.stretches[i];
    const std::span<const std::uint8_t> kept(piece.kept.data() + stretch.keptAt,
                                             stretch.names.size());
    watcher_.inserted(kept, size_);
    for (const std::uint8_t grown : kept) size_ += grown;
    noted_ = noted_ || stretch.noted;
  }
  if (piece.bytes.capacity() > kLargePiece) std::vector<char>().swap(piece.bytes);
  if (piece.kept.capacity() > kLargePiece) std::vector<std::uint8_t>().swap(piece.kept);
  for (std::size_t i = 0; i < stretchCount_; ++i) {
    std::string& scratch = piece.stretches[i].scratch;
    if (scratch.capacity() > kLargePiece) std::string().swap(scratch);
  }
  piece.stretchesCut.store(0, std::memory_order_relaxed);
  piece.partsDone.store(0, std::memory_order_relaxed);
  piecesTakenBack_.store(++takenBack_, std::memory_order_release);
}

NameSet PartitionedNames::finish() {
  while (takenBack_ < piecesOut_.load(std::memory_order_relaxed)) takeBack();
  endHelpers();
  std::vector<NameSet> sets;
  sets.reserve(partCount_);
  for (std::size_t i = 0; i < partCount_; ++i) sets.push_back(std::move(parts_[i].set));
  return NameSet::joined(std::move(sets));
}

void PartitionedNames::cutStretch(Piece& piece, std::size_t number) {
  Stretch& stretch = piece.stretches[number];
  for (std::size_t i = 0; i < partCount_; ++i) stretch.shares[i].clear();
  stretch.names.clear();
  stretch.noted = false;
  if (!outOfMemory_.load(std::memory_order_relaxed)) {
    try {
      const std::string_view bytes(piece.bytes.data() + stretch.begin, stretch.end - stretch.begin);
      stretch.noted = splitter_.split(bytes, stretch.names, stretch.scratch, true);
      for (std::size_t i = 0; i < stretch.names.size(); ++i) {
        const std::uint64_t hash = hashName(stretch.names[i]);
        Share& share = stretch.shares[NameSet::partitionOf(hash, partCount_)];
        share.names.push_back(stretch.names[i]);
        share.hashes.push_back(hash);
        share.places.push_back(static_cast<std::uint32_t>(i));
      }
    } catch (const std::bad_alloc&) {
      outOfMemory_.store(true, std::memory_order_release);
    }
  }
  if (piece.stretchesCut.fetch_add(1, std::memory_order_acq_rel) + 1 == stretchCount_) {
    tellProgress();
  }
}

void PartitionedNames::insertOwnNames(std::size_t number, Piece& piece) {
  if (outOfMemory_.load(std::memory_order_relaxed)) return;
  Part& part = parts_[number];
  try {
    std::size_t count = 0;
    for (std::size_t i = 0; i < stretchCount_; ++i) {
      const Stretch& stretch = piece.stretches[i];
      const Share& share = stretch.shares[number];
      std::uint8_t* const kept = piece.kept.data() + stretch.keptAt;
      std::size_t before = part.set.size();
      std::size_t at = 0;
      part.set.insertEachHashed(std::span(share.names), share.hashes.data(), [&](std::size_t size) {
        kept[share.places[at++]] = size != before;
        before = size;
      });
      count += stretch.names.size();
    }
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
