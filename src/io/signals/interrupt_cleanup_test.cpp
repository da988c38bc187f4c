#include "io/signals/interrupt_cleanup.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "support/temporary_folder.h"

namespace sorvadel {
namespace {

struct Reading {
  const char* at;
  char byte;
};

void readByte(void* context) {
  Reading& reading = *static_cast<Reading*>(context);
  reading.byte = *static_cast<const volatile char*>(reading.at);
}

// A file of two pages, mapped, then cut to 100 bytes: its first page reads
// still, its second faults.
class MappedReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    folder_.write("file", std::string(2 * page_, 'x'));
    const std::string path = folder_.pathOf("file");
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* bytes = ::mmap(nullptr, 2 * page_, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(bytes, MAP_FAILED);
    mapped_ = static_cast<const char*>(bytes);
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
  }
  void TearDown() override {
    if (mapped_ != nullptr) ::munmap(const_cast<char*>(mapped_), 2 * page_);
  }

  testing::TemporaryFolder folder_;
  std::size_t page_ = 0;
  const char* mapped_ = nullptr;
};

TEST_F(MappedReadTest, AFaultInTheBytesBeingReadEndsTheReadAloneAndCanBeMetAgain) {
  installInterruptCleanup();
  ASSERT_TRUE(canEndFaultingReads());
  for (int time = 0; time < 3; ++time) {
    Reading past{mapped_ + page_ + 1, 0};
    EXPECT_FALSE(readMapped(mapped_, 2 * page_, readByte, &past)) << time;
    Reading within{mapped_ + 5, 0};
    EXPECT_TRUE(readMapped(mapped_, 2 * page_, readByte, &within)) << time;
    EXPECT_EQ(within.byte, 'x');
  }
  sigset_t blocked;
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, nullptr, &blocked), 0);
  EXPECT_FALSE(sigismember(&blocked, SIGBUS)) << "the fault's handling left nothing blocked";
  EXPECT_FALSE(sigismember(&blocked, SIGTERM));
}

// A fault on a blocked SIGBUS ends the process whatever its handler: the
// disk must not map while it is blocked.
TEST(MappedReadsTest, NoFaultCanBeEndedWhileSigbusIsBlocked) {
  installInterruptCleanup();
  sigset_t sigbus, before;
  sigemptyset(&sigbus);
  sigaddset(&sigbus, SIGBUS);
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, &sigbus, &before), 0);
  const bool whileBlocked = canEndFaultingReads();
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  EXPECT_FALSE(whileBlocked);
  EXPECT_TRUE(canEndFaultingReads());
}

// A fault anywhere else is no read of a mapped file cut short: the process
// ends by it, as it would have.
TEST_F(MappedReadTest, AFaultOutsideTheBytesBeingReadStillEndsTheProcess) {
  const auto readPastTheFirstPage = [this] {
    installInterruptCleanup();
    Reading past{mapped_ + page_ + 1, 0};
    readMapped(mapped_, page_, readByte, &past);
  };
  EXPECT_EXIT(readPastTheFirstPage(), ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
}  // namespace sorvadel

#endif
