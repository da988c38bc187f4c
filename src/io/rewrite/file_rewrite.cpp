#include "io/rewrite/file_rewrite.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>

#include "io/disk/open_file.h"
#include "io/disk/write_all.h"
#include "io/rewrite/rewrite_target.h"
#include "io/signals/interrupt_cleanup.h"

namespace sorvadel {
namespace {

constexpr int kNameAttempts = 100;
// The file's bytes are read this much at a time to be compared, so that a
// difference in the first few costs little.
constexpr std::size_t kComparedPiece = std::size_t{1} << 16;

// Six letters that no other rewrite is likely to pick. Whether the name is
// free is for the exclusive creation to say, so they need not be secret.
std::string uniqueSuffix() {
  static std::uint64_t state =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      reinterpret_cast<std::uintptr_t>(&state);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // splitmix64
  state += 0x9E3779B97F4A7C15u;
  std::uint64_t bits = state;
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9u;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
  bits ^= bits >> 31;
  std::string suffix(6, 'X');
  for (char& letter : suffix) {
    letter = kLetters[bits % 62];
    bits /= 62;
  }
  return suffix;
}

}  // namespace

FileRewrite::FileRewrite(RequestFileHandle& target)
    : fileSystem_(target.fileSystem()), target_(target) {}

FileRewrite::~FileRewrite() {
  if (!committed_) abandon();
}

FileRewrite::Start FileRewrite::start() {
  buffer_.reset(new char[kBufferSize]);
  piece_.reset(new char[kComparedPiece]);
  out_.emplace(std::span(buffer_.get(), kBufferSize), TemporarySink{this});
  const Start start = prepare();
  if (start != Start::kStarted) abandon();
  return start;
}

FileRewrite::Start FileRewrite::prepare() {
  if (!target_.isUnchanged()) return Start::kChanged;
  // There a temporary file, once created, could never be removed again.
  if (fileSystem_.refusesRemoval(target_.folder())) return Start::kCannotWrite;
  {
    // Whether the file may be written at all. Nothing is written through
    // this descriptor, so how it closes cannot matter to the file.
    const OpenFile original(fileSystem_,
                            fileSystem_.openForWritingAt(target_.folder(), target_.name()));
    FileState opened;
    if (!original.isOpen()) return target_.isUnchanged() ? Start::kCannotOpen : Start::kChanged;
    if (!fileSystem_.fileState(original.fd(), opened)) return Start::kCannotWrite;
    if (opened.identity != target_.state().identity) return Start::kChanged;
  }
  return Start::kStarted;
}

bool FileRewrite::beginTemporary() {
  diverged_ = true;
  if (!createTemporary()) return false;
  // Its owner, access list and mode wait for its content (commit): until
  // then it is the creator's alone.
  if (!fileSystem_.removeAccessList(temporaryFd_) ||
      !fileSystem_.copyUserAttributes(target_.fd(), temporaryFd_)) {
    return false;
  }
  for (std::uint64_t at = 0; at < matched_;) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(kComparedPiece, matched_ - at));
    const ssize_t got = fileSystem_.readAt(target_.fd(), piece_.get(), size, at);
    if (got <= 0) return false;
    const auto count = static_cast<std::size_t>(got);
    if (!writeAll(piece_.get(), count, [this](const char* bytes, std::size_t n) {
          return fileSystem_.write(temporaryFd_, bytes, n);
        })) {
      return false;
    }
    flushAhead_->wrote(count);
    at += count;
  }
  return true;
}

bool FileRewrite::fileHoldsAlready(std::string_view bytes) {
  if (target_.state().size - matched_ < bytes.size()) return false;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t size = std::min(kComparedPiece, bytes.size() - at);
    const ssize_t got = fileSystem_.readAt(target_.fd(), piece_.get(), size, matched_ + at);
    // What cannot be read back is taken as differing: the file is rewritten.
    if (got <= 0) return false;
    const auto count = static_cast<std::size_t>(got);
    if (std::memcmp(piece_.get(), bytes.data() + at, count) != 0) return false;
    at += count;
  }
  return true;
}

bool FileRewrite::createTemporary() {
  const int folder = target_.folder();
  const std::size_t limit = fileSystem_.nameLimit(folder);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = temporaryNameFor(target_.name(), uniqueSuffix(), limit);
    InterruptsHeld held;
    temporaryFd_ = fileSystem_.createExclusiveAt(folder, name);
    if (temporaryFd_ >= 0) {
      temporaryName_ = std::move(name);
      setPendingTemporaryFile(folder, temporaryName_.c_str());
      flushAhead_.emplace(fileSystem_, temporaryFd_);
      return holdTemporary();
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool FileRewrite::holdTemporary() {
  heldFd_ = fileSystem_.openForReadingAt(target_.folder(), temporaryName_);
  FileState written, held;
  return heldFd_ >= 0 && fileSystem_.fileState(temporaryFd_, written) &&
         fileSystem_.fileState(heldFd_, held) && held.identity == written.identity;
}

void FileRewrite::writeOut(std::string_view bytes) {
  if (failed_) return;
  if (!diverged_) {
    if (fileHoldsAlready(bytes)) {
      matched_ += bytes.size();
      return;
    }
    if (!beginTemporary()) {
      failed_ = true;
      return;
    }
  }
  failed_ = !writeAll(bytes.data(), bytes.size(), [this](const char* piece, std::size_t size) {
    return fileSystem_.write(temporaryFd_, piece, size);
  });
  if (!failed_) flushAhead_->wrote(bytes.size());
}

FileRewrite::Commit FileRewrite::commit() {
  out_->flush();
  if (!failed_ && !diverged_) {
    if (matched_ == target_.state().size) {
      // The new content is the file's own: it stays as it is, unless
      // another program changed it meanwhile.
      InterruptsHeld held;
      if (!target_.isUnchanged()) return Commit::kChanged;
      committed_ = true;
      markFileReplaced();
      return Commit::kCommitted;
    }
    // Shorter than the file: all of it is the file's beginning.
    failed_ = !beginTemporary();
  }
  const bool written = !failed_ && fileSystem_.copyPermissions(target_.fd(), temporaryFd_);
  // The last flush may overlap the one under way ahead of it.
  const bool synced = written && fileSystem_.syncToDisk(temporaryFd_);
  const bool flushedAhead = !flushAhead_ || flushAhead_->stop();
  if (!flushedAhead || !synced) {
    abandon();
    return Commit::kCannotWrite;
  }
  const bool closed = fileSystem_.close(temporaryFd_);
  temporaryFd_ = -1;
  if (!closed) {
    abandon();
    return Commit::kCannotWrite;
  }
  {
    InterruptsHeld held;
    // Another program may have written the file, or put another in its
    // place, while this one read it and wrote the new content; or, in a
    // folder that others may write, put something else under the
    // temporary name.
    if (!target_.isUnchanged() || !temporaryIsWhatWasWritten()) {
      abandon();
      return Commit::kChanged;
    }
    if (!fileSystem_.replacesOpenFiles()) {
      closeTemporary();
      target_.closeFile();
    }
    if (!fileSystem_.renameAt(target_.folder(), temporaryName_, target_.name())) {
      abandon();
      return Commit::kCannotWrite;
    }
    committed_ = true;
    markFileReplaced();
  }
  // Nothing was written through it: how it closes cannot matter.
  closeTemporary();
  // The new content is in place either way; a folder that cannot be synced
  // only leaves the rename's durability to the system.
  fileSystem_.syncToDisk(target_.folder());
  return Commit::kCommitted;
}

bool FileRewrite::temporaryIsWhatWasWritten() {
  FileState written, entry;
  return heldFd_ >= 0 && fileSystem_.fileState(heldFd_, written) &&
         fileSystem_.entryState(target_.folder(), temporaryName_, entry) && entry.isRegular &&
         entry.identity == written.identity;
}

void FileRewrite::closeTemporary() {
  if (heldFd_ >= 0) fileSystem_.close(heldFd_);
  heldFd_ = -1;
}

void FileRewrite::abandon() {
  // No flush may outlive the descriptor, whose number may be reused.
  if (flushAhead_) flushAhead_->stop();
  // Another file put under the name is not this run's to remove; where
  // nothing holds the file written, or memory runs out for the look (a
  // path in UTF-16 on Windows), the name is all there is to go by.
  bool ours = true;
  try {
    ours = heldFd_ < 0 || temporaryIsWhatWasWritten();
  } catch (const std::bad_alloc&) {
  }
  if (temporaryFd_ >= 0) fileSystem_.close(temporaryFd_);
  temporaryFd_ = -1;
  // Where an open file cannot be removed, nothing may hold it.
  if (!fileSystem_.replacesOpenFiles()) closeTemporary();
  if (!temporaryName_.empty()) {
    if (ours && !fileSystem_.removeAt(target_.folder(), temporaryName_) && errno != ENOENT) {
      leftBehind_ = temporaryName_;
    }
    clearPendingTemporaryFile();
    temporaryName_.clear();
  }
  closeTemporary();
}

}  // namespace sorvadel
