#include "io/rewrite/flush_ahead.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/temporary_folder.h"

namespace sorvadel {
namespace {

using testing::TemporaryFolder;

// A pipe cannot be flushed to a disk: each flush of one fails, which shows
// whether any was begun.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(ends_), 0); }
  ~Pipe() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  int writeEnd() const { return ends_[1]; }

 private:
  int ends_[2] = {-1, -1};
};

struct StretchCase {
  const char* label;
  std::vector<std::uint64_t> writes;
  bool flushBegun;
};

void PrintTo(const StretchCase& c, std::ostream* os) {
  *os << c.label;
}

class FlushAheadStretchTest : public ::testing::TestWithParam<StretchCase> {};

TEST_P(FlushAheadStretchTest, FlushesOnceAWholeStretchIsWritten) {
  constexpr std::uint64_t kStretch = 1000;
  const StretchCase& c = GetParam();
  Pipe pipe;
  // Declared after the pipe, so it stops before the pipe's ends are closed.
  FlushAhead flushAhead(systemFileSystem(), pipe.writeEnd(), kStretch);
  for (const std::uint64_t bytes : c.writes) flushAhead.wrote(bytes);
  EXPECT_EQ(flushAhead.stop(), !c.flushBegun);
  // The thread is gone by now, so the answer comes from the failure remembered.
  EXPECT_EQ(flushAhead.stop(), !c.flushBegun) << "a second stop says the same";
}

// The limit lies between 999 and 1000 bytes, whether written at once or in pieces: 400, 400 and
// 199 fall one short. Fifty writes of 700 ask for a flush at every second write.
INSTANTIATE_TEST_SUITE_P(
    Writes, FlushAheadStretchTest,
    ::testing::Values(StretchCase{"nothing", {}, false},
                      StretchCase{"short_of_a_stretch", {999}, false},
                      StretchCase{"short_in_pieces", {400, 400, 199}, false},
                      StretchCase{"a_stretch", {1000}, true},
                      StretchCase{"a_stretch_in_pieces", {400, 400, 200}, true},
                      StretchCase{"many_stretches", std::vector<std::uint64_t>(50, 700), true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FlushAheadTest, AFileFlushedAheadHoldsWhatWasWritten) {
  TemporaryFolder folder;
  const std::string path = folder.pathOf("flushed");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  std::string written;
  {
    FlushAhead flushAhead(systemFileSystem(), fd, 4096);
    for (int piece = 0; piece < 200; ++piece) {
      // Pieces grow from 1000 to 1199 bytes, so a stretch of 4096 is completed every four or five
      // pieces and flushes overlap later writes.
      const std::string bytes(1000 + piece, static_cast<char>('a' + piece % 26));
      ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      flushAhead.wrote(bytes.size());
      written += bytes;
    }
    // Must come before the close below, as the thread may still be using the descriptor.
    EXPECT_TRUE(flushAhead.stop());
  }
  ASSERT_EQ(::close(fd), 0);
  EXPECT_EQ(testing::readFile(path), written);
}

}  // namespace
}  // namespace sorvadel
#endif
