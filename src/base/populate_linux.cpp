#include <sys/mman.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>

#include "base/populate.h"
#include "base/side_thread.h"

namespace sorvadel {
namespace {

#if defined(MADV_POPULATE_WRITE)
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
// Linux's value since 5.14; an older kernel refuses it as unknown.
constexpr int kPopulateWrite = 23;
#endif

struct Range {
  void* storage;
  std::size_t bytes;
};

// One thread for the process, begun by the first population asked for, that
// lives as long as the process and takes the storage asked for in turn.
class Faulter {
 public:
  bool ask(Range range) {
    {
      const std::lock_guard lock(mutex_);
      if (unable_ || !started()) return false;
      waiting_.push_back(range);
    }
    asked_.notify_one();
    return true;
  }

  void stop(void* storage) {
    std::unique_lock lock(mutex_);
    std::erase_if(waiting_, [&](const Range& range) { return range.storage == storage; });
    if (underWay_ == storage) stopping_ = true;
    done_.wait(lock, [&] { return underWay_ != storage; });
  }

 private:
  // Each call brings in this much, so that a stop waits for no more.
  static constexpr std::size_t kPiece = std::size_t{2} << 20;

  // Called with the mutex held.
  bool started() {
    if (threadStarted_) return true;
    threadStarted_ = true;
    unable_ = !startThread();
    return !unable_;
  }

  bool startThread() { return side_.begin(&Faulter::enter, this); }

  static void enter(void* faulter) { static_cast<Faulter*>(faulter)->run(); }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      waitBeside(lock, asked_, [this] { return !waiting_.empty(); });
      const Range range = waiting_.front();
      waiting_.pop_front();
      underWay_ = range.storage;
      stopping_ = false;
      // From the end back: a thread that fills the storage from its start
      // meets pages already in, and does not wait behind this one on the
      // same page.
      for (std::size_t end = range.bytes; end > 0 && !stopping_ && !unable_;) {
        const std::size_t begin = (end - 1) / kPiece * kPiece;
        lock.unlock();
        // A kernel that does not know the advice says so for every range.
        const bool known = ::madvise(static_cast<char*>(range.storage) + begin, end - begin,
                                     kPopulateWrite) == 0 ||
                           errno != EINVAL;
        lock.lock();
        if (!known) {
          unable_ = true;
          waiting_.clear();
        }
        end = begin;
      }
      underWay_ = nullptr;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable asked_;
  std::condition_variable done_;
  std::deque<Range> waiting_;
  void* underWay_ = nullptr;
  bool stopping_ = false;
  bool threadStarted_ = false;
  bool unable_ = false;
  // Lives, and waits, as long as the process.
  SideThread side_;
};

Faulter& faulter() {
  // Never destroyed: its thread may still wait on it as the process ends.
  static Faulter* const instance = new Faulter;
  return *instance;
}

}  // namespace

bool populateAhead(void* storage, std::size_t bytes) {
  try {
    return faulter().ask({storage, bytes});
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void stopPopulating(void* storage) noexcept {
  faulter().stop(storage);
}

}  // namespace sorvadel
