/*
 * Checks which entries openInputAt and openInputFile agree to open. The parameterised test builds
 * an entry called "input" in a fresh temporary folder, opens it relative to that folder's
 * descriptor, and expects either a readable descriptor or -1 with a given errno. The second test
 * goes by path, so openTargetFolder follows the links before openInputAt sees the entry. The tests
 * need symbolic links, FIFOs and devices, so they are compiled only where _WIN32 is not defined.
 */
#include "io/disk/input_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "support/temporary_folder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace sorvadel {
namespace {

using testing::TemporaryFolder;

struct InputCase {
  // Also the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* label;
  // Makes the entry "input" in the folder.
  std::function<void(const TemporaryFolder&)> make;
  // The owner the file must have, as a link of a user not trusted asks.
  std::optional<std::uint32_t> owner;
  int error;  // 0 when it opens
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InputCase; a failure then shows the label instead of raw bytes.
void PrintTo(const InputCase& c, std::ostream* os) {
  *os << c.label;
}

class InputFileTest : public ::testing::TestWithParam<InputCase> {};

// Whatever the entry is, the open returns at once: nothing waits on a pipe
// with no writer, and nothing but a regular file is opened.
TEST_P(InputFileTest, OpensOnlyARegularFile) {
  const InputCase& c = GetParam();
  TemporaryFolder folder;
  // An ASSERT that fails inside `make` returns only from `make`; the failure is recorded and the
  // steps below still run.
  c.make(folder);
  const int at = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  FileState state;
  errno = 0;
  const int fd = openInputAt(systemFileSystem(), at, "input", c.owner, state);
  // Copied before the close below, which may set errno itself.
  const int error = errno;
  ::close(at);
  if (c.error == 0) {
    ASSERT_GE(fd, 0) << "errno " << error;
    EXPECT_TRUE(state.isRegular);
    EXPECT_EQ(state.size, 5u);
    // Larger than the five bytes expected, so a read that returned more would show.
    char bytes[8];
    EXPECT_EQ(::read(fd, bytes, sizeof bytes), 5);
    ::close(fd);
  } else {
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(error, c.error);
  }
}

// The size and read checks above count on the five bytes of "Lobby".
void plainFile(const TemporaryFolder& folder) {
  folder.write("input", "Lobby");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, InputFileTest,
    ::testing::Values(InputCase{"regular_file", plainFile, std::nullopt, 0},
                      InputCase{"regular_file_of_the_owner_asked_for", plainFile,
                                static_cast<std::uint32_t>(::geteuid()), 0},
                      InputCase{"regular_file_of_another_owner", plainFile,
                                static_cast<std::uint32_t>(::geteuid() + 1), EACCES},
                      InputCase{"fifo_with_no_writer",
                                [](const TemporaryFolder& folder) {
                                  // A blocking open for reading would wait here for a writer, so a
                                  // regression would hang the test rather than fail it.
                                  ASSERT_EQ(::mkfifo(folder.pathOf("input").c_str(), 0600), 0);
                                },
                                std::nullopt, EINVAL},
                      InputCase{"endless_device",
                                [](const TemporaryFolder& folder) {
                                  ASSERT_EQ(::symlink("/dev/zero", folder.pathOf("input").c_str()),
                                            0);
                                },
                                std::nullopt, ELOOP},
                      InputCase{"folder",
                                [](const TemporaryFolder& folder) {
                                  ASSERT_EQ(::mkdir(folder.pathOf("input").c_str(), 0700), 0);
                                },
                                std::nullopt, EINVAL},
                      InputCase{"link_to_a_regular_file",
                                [](const TemporaryFolder& folder) {
                                  // The target would pass by itself; ELOOP shows that openInputAt
                                  // refuses the link without looking at what it leads to.
                                  folder.write("target", "Lobby");
                                  ASSERT_EQ(::symlink("target", folder.pathOf("input").c_str()), 0);
                                },
                                std::nullopt, ELOOP},
                      InputCase{"missing", [](const TemporaryFolder&) {}, std::nullopt, ENOENT}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.label; });

// By a path, links are followed first: a link to a device still reaches
// nothing but a regular file.
TEST(InputFileByPathTest, FollowsLinksToARegularFileOnly) {
  TemporaryFolder folder;
  folder.write("target", "Lobby");
  ASSERT_EQ(::symlink("target", folder.pathOf("to_file").c_str()), 0);
  // openTargetFolder resolves this to the folder "/dev" and the name "zero". What openInputAt then
  // sees is a device and no longer a link, hence EINVAL below where the "endless_device" case
  // gives ELOOP.
  ASSERT_EQ(::symlink("/dev/zero", folder.pathOf("to_device").c_str()), 0);
  FileState state;
  const int fd = openInputFile(systemFileSystem(), folder.pathOf("to_file"), state);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(state.size, 5u);
  ::close(fd);
  errno = 0;
  EXPECT_EQ(openInputFile(systemFileSystem(), folder.pathOf("to_device"), state), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(openInputFile(systemFileSystem(), "/dev/zero", state), -1);
}

}  // namespace
}  // namespace sorvadel

#endif  // links, FIFOs and devices
