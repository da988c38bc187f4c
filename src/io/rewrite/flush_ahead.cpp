/*
 * Counts the bytes written, asks a thread for a flush at each stretch and remembers whether any
 * failed.
 */
#include "io/rewrite/flush_ahead.h"

namespace sorvadel {

FlushAhead::FlushAhead(FileSystem& fileSystem, int fd, std::uint64_t stretch)
    : fileSystem_(fileSystem), fd_(fd), stretch_(stretch), nextStretchEnd_(stretch) {}

FlushAhead::~FlushAhead() {
  stop();
}

void FlushAhead::wrote(std::uint64_t bytes) {
  written_ += bytes;
  if (written_ < nextStretchEnd_ || cannotBegin_) return;
  // Counted from where this write ended: with a stretch of 1000 and writes of 700, flushes are
  // asked for at 1400 and 2800.
  nextStretchEnd_ = written_ + stretch_;
  if (thread_ == nullptr) thread_ = beginThread(fileSystem_, fd_);
  if (thread_ == nullptr) {
    // The flush that ends the writing does it all.
    cannotBegin_ = true;
    return;
  }
  askThread(*thread_, written_);
}

bool FlushAhead::stop() {
  if (thread_ != nullptr) {
    failed_ = !endThread(thread_) || failed_;
    thread_ = nullptr;
  }
  // Keeps a later wrote() from beginning another thread.
  cannotBegin_ = true;
  return !failed_;
}

}  // namespace sorvadel
