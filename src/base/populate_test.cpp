#include "base/populate.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>

#include "support/resident_pages.h"
#include "support/thread_signals.h"
#endif

namespace sorvadel {
namespace {

#if defined(__linux__)

using testing::blockedSignals;
using testing::blocks;
using testing::eventually;
using testing::pageSize;
using testing::systemBringsPagesIn;

constexpr std::size_t kBytes = std::size_t{8} << 20;
// Storage that takes tens of milliseconds to bring in.
constexpr std::size_t kLargeBytes = std::size_t{64} << 20;

// Storage mapped on its own, as the arrays that grow with the names have.
class Mapped {
 public:
  explicit Mapped(std::size_t bytes, void* at = nullptr) : bytes_(bytes) {
    const int fixed = at != nullptr ? MAP_FIXED_NOREPLACE : 0;
    void* p = ::mmap(at, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | fixed, -1, 0);
    storage_ = p == MAP_FAILED || (at != nullptr && p != at) ? nullptr : static_cast<char*>(p);
  }
  // Stopped first, should a check have ended the test before its own stop.
  ~Mapped() {
    if (storage_ != nullptr) stopPopulating(storage_);
    unmap();
  }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;

  char* get() const { return storage_; }
  void unmap() {
    if (storage_ != nullptr) ::munmap(storage_, bytes_);
    storage_ = nullptr;
  }
  std::size_t residentPages() const { return testing::residentPages(storage_, bytes_); }
  std::size_t pages() const { return bytes_ / pageSize(); }

 private:
  std::size_t bytes_;
  char* storage_ = nullptr;
};

TEST(PopulateTest, StorageIsBroughtInWithWhatItHeldLeftAsItWas) {
  if (!systemBringsPagesIn()) GTEST_SKIP() << "this kernel cannot bring pages in ahead";
  Mapped storage(kBytes);
  ASSERT_NE(storage.get(), nullptr);
  // Pages written before, and pages never touched, which read as zeros.
  for (std::size_t at = 0; at < kBytes; at += 3 * pageSize()) storage.get()[at] = 'x';
  ASSERT_LT(storage.residentPages(), storage.pages());
  ASSERT_TRUE(populateAhead(storage.get(), kBytes));
  EXPECT_TRUE(eventually([&] { return storage.residentPages() == storage.pages(); }))
      << storage.residentPages() << " of " << storage.pages() << " pages";
  stopPopulating(storage.get());
  for (std::size_t at = 0; at < kBytes; at += pageSize()) {
    ASSERT_EQ(storage.get()[at], at % (3 * pageSize()) == 0 ? 'x' : '\0') << at;
  }
}

// Once a stop has returned, nothing more of the storage is brought in, so
// that it may be given back and its place mapped for something else:
// stopped while it waits behind other storage, as it begins, and while under
// way. The storage takes far longer to come in than a round waits before
// its stop, so that the stop mostly comes while much of it is still out;
// and a page asked for after it all tells when the thread, which takes the
// storage asked for in turn, is done with it: a stop that left the thread
// going would have the storage in whole by then.
TEST(PopulateTest, NothingMoreIsBroughtInOnceAStopHasReturned) {
  if (!systemBringsPagesIn()) GTEST_SKIP() << "this kernel cannot bring pages in ahead";
  int cutShort = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const bool behindOther = round % 2 == 0;
    Mapped other(kLargeBytes);
    Mapped storage(kLargeBytes);
    Mapped last(pageSize());
    ASSERT_NE(other.get(), nullptr);
    ASSERT_NE(storage.get(), nullptr);
    ASSERT_NE(last.get(), nullptr);
    if (behindOther) {
      ASSERT_TRUE(populateAhead(other.get(), kLargeBytes));
    }
    ASSERT_TRUE(populateAhead(storage.get(), kLargeBytes));
    std::this_thread::sleep_for(std::chrono::microseconds(round / 2 % 10 * 300));
    stopPopulating(storage.get());
    const std::size_t resident = storage.residentPages();
    if (resident < storage.pages()) ++cutShort;
    if (behindOther) stopPopulating(other.get());
    ASSERT_TRUE(populateAhead(last.get(), pageSize()));
    ASSERT_TRUE(eventually([&] { return last.residentPages() == 1; }))
        << "the page asked for last is brought in";
    EXPECT_EQ(storage.residentPages(), resident) << "of " << storage.pages() << " pages";
  }
  EXPECT_GT(cutShort, 0) << "some stop came while the storage was still being brought in";
}

// The ending signals go to a thread that handles them, or holds them back
// while it must: never to the thread that brings memory in. Whoever asked
// keeps its own mask.
TEST(PopulateTest, TheThreadTakesNoSignalAndTheCallersMaskStays) {
  Mapped storage(kBytes);
  ASSERT_NE(storage.get(), nullptr);
  const std::string self = std::to_string(::gettid());
  const std::uint64_t before = blockedSignals(self);
  if (!populateAhead(storage.get(), kBytes)) GTEST_SKIP() << "no thread brings pages in here";
  stopPopulating(storage.get());
  EXPECT_EQ(blockedSignals(self), before);
  bool found = false;
  for (const std::string& id : testing::threadIds()) {
    if (id == self) continue;
    const std::uint64_t mask = blockedSignals(id);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGBUS, SIGUSR1, SIGRTMAX}) {
      EXPECT_TRUE(blocks(mask, signal)) << "thread " << id << ", signal " << signal;
    }
    found = true;
  }
  EXPECT_TRUE(found) << "the thread that brings pages in";
}

// A stop of storage never asked for returns, and leaves alone the storage
// under way and the storage waiting behind it: both still come in whole.
TEST(PopulateTest, StoppingWhatWasNeverAskedForLeavesTheRestToComeIn) {
  if (!systemBringsPagesIn()) GTEST_SKIP() << "this kernel cannot bring pages in ahead";
  Mapped underWay(kLargeBytes);
  Mapped waiting(kBytes);
  Mapped never(pageSize());
  ASSERT_NE(underWay.get(), nullptr);
  ASSERT_NE(waiting.get(), nullptr);
  ASSERT_NE(never.get(), nullptr);
  ASSERT_TRUE(populateAhead(underWay.get(), kLargeBytes));
  ASSERT_TRUE(populateAhead(waiting.get(), kBytes));
  ASSERT_TRUE(eventually([&] { return underWay.residentPages() > 0; })) << "its population began";
  stopPopulating(never.get());
  EXPECT_TRUE(eventually([&] { return underWay.residentPages() == underWay.pages(); }))
      << underWay.residentPages() << " of " << underWay.pages() << " pages under way";
  EXPECT_TRUE(eventually([&] { return waiting.residentPages() == waiting.pages(); }))
      << waiting.residentPages() << " of " << waiting.pages() << " pages waiting";
}

#endif

}  // namespace
}  // namespace sorvadel
