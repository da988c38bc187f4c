#include "io/disk/path_resolution.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "support/temporary_folder.h"

namespace sorvadel {
namespace {

using testing::TemporaryFolder;

#ifndef _WIN32

// The file the folder's descriptor and name lead to, checked by its content.
std::string contentAt(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  char bytes[64];
  const ssize_t size = ::read(fd, bytes, sizeof bytes);
  ::close(fd);
  return std::string(bytes, size > 0 ? static_cast<std::size_t>(size) : 0);
}

class TargetFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(folder.pathOf("a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.pathOf("b").c_str(), 0755), 0);
    folder.write("b/req.abc", "requests");
  }

  // Where the path leads: the name and the content found there.
  std::pair<std::string, std::string> target(const std::string& path) {
    std::string name;
    std::optional<std::uint32_t> owner;
    const int fd = openTargetFolder(systemFileSystem(), path, name, owner);
    if (fd < 0) return {"<none>", std::to_string(errno)};
    const std::string content = contentAt(fd, name);
    ::close(fd);
    return {name, content};
  }

  void link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), folder.pathOf(name).c_str()), 0);
  }

  TemporaryFolder folder;
};

TEST_F(TargetFolderTest, PlainFileIsItsOwnTarget) {
  EXPECT_EQ(target(folder.pathOf("b/req.abc")),
            (std::pair<std::string, std::string>{"req.abc", "requests"}));
}

TEST_F(TargetFolderTest, RelativeLinksFollowFromTheirOwnFolder) {
  link("../b/second.lnk", "a/first.lnk");
  link("req.abc", "b/second.lnk");
  EXPECT_EQ(target(folder.pathOf("a/first.lnk")),
            (std::pair<std::string, std::string>{"req.abc", "requests"}));
}

TEST_F(TargetFolderTest, AbsoluteLinkIsFollowed) {
  link(folder.pathOf("b/req.abc"), "a/absolute.lnk");
  EXPECT_EQ(target(folder.pathOf("a/absolute.lnk")),
            (std::pair<std::string, std::string>{"req.abc", "requests"}));
}

TEST_F(TargetFolderTest, LoopIsRefused) {
  link("two.lnk", "a/one.lnk");
  link("one.lnk", "a/two.lnk");
  EXPECT_EQ(target(folder.pathOf("a/one.lnk")),
            (std::pair<std::string, std::string>{"<none>", std::to_string(ELOOP)}));
}

// Forty in a row, as the system itself follows, and not one more.
TEST_F(TargetFolderTest, FortyLinksInARowAreFollowedAndTheNextIsALoop) {
  link("../b/req.abc", "a/link1");
  for (int i = 2; i <= 41; ++i) link("link" + std::to_string(i - 1), "a/link" + std::to_string(i));
  EXPECT_EQ(target(folder.pathOf("a/link40")),
            (std::pair<std::string, std::string>{"req.abc", "requests"}));
  EXPECT_EQ(target(folder.pathOf("a/link41")),
            (std::pair<std::string, std::string>{"<none>", std::to_string(ELOOP)}));
}

TEST_F(TargetFolderTest, LinksOnTheWayAreFollowedOneAtATime) {
  link("../b", "a/to_b");
  link(folder.pathOf("a"), "b/to_a");
  EXPECT_EQ(target(folder.pathOf("b/to_a/to_b/req.abc")),
            (std::pair<std::string, std::string>{"req.abc", "requests"}));
  link("loop/x", "a/loop");
  EXPECT_EQ(target(folder.pathOf("a/loop/req.abc")),
            (std::pair<std::string, std::string>{"<none>", std::to_string(ELOOP)}));
}

TEST_F(TargetFolderTest, MissingFolderIsRefused) {
  EXPECT_EQ(target(folder.pathOf("c/req.abc")).first, "<none>");
}

// The folder a link of another user is planted in, whatever its mode.
struct PlantedCase {
  const char* label;
  mode_t mode;
  bool theirs;  // the folder belongs to the user who plants the links
};

void PrintTo(const PlantedCase& c, std::ostream* os) {
  *os << c.label;
}

class AnotherUsersLinkTest : public ::testing::TestWithParam<PlantedCase> {
 protected:
  static constexpr uid_t kThem = 65534;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links away";
    const PlantedCase& c = GetParam();
    ASSERT_EQ(::mkdir(folder.pathOf("root").c_str(), 0755), 0);
    folder.write("root/req.abc", "root's");
    ASSERT_EQ(::mkdir(folder.pathOf("their").c_str(), 0755), 0);
    folder.write("their/req.abc", "theirs");
    ASSERT_EQ(::chown(folder.pathOf("their").c_str(), kThem, kThem), 0);
    ASSERT_EQ(::chown(folder.pathOf("their/req.abc").c_str(), kThem, kThem), 0);
    ASSERT_EQ(::mkdir(folder.pathOf("drop").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.pathOf("drop").c_str(), c.mode), 0);
    if (c.theirs) {
      ASSERT_EQ(::chown(folder.pathOf("drop").c_str(), kThem, kThem), 0);
    }
  }

  // A link of theirs in the drop folder.
  void plant(const std::string& target, const std::string& name) {
    const std::string link = folder.pathOf("drop/" + name);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), kThem, kThem), 0);
  }

  // The name reached and the owner its file must have, or the error.
  std::string resolve(const std::string& path) {
    std::string name;
    std::optional<std::uint32_t> owner;
    const int fd = openTargetFolder(systemFileSystem(), folder.pathOf(path), name, owner);
    if (fd < 0) return "error " + std::to_string(errno);
    const std::string content = contentAt(fd, name);
    ::close(fd);
    return content + (owner ? " of " + std::to_string(*owner) : " of anyone");
  }

  TemporaryFolder folder;
};

// Whatever the folder's mode and fs.protected_symlinks say, their link
// leads only to what they own: to a folder that is theirs, and to a file
// that must be theirs, which the opener checks.
TEST_P(AnotherUsersLinkTest, LeadsOnlyToWhatTheyOwn) {
  plant("../root/req.abc", "to_root_file");
  plant("../their/req.abc", "to_their_file");
  plant("../root", "to_root_folder");
  plant("../their", "to_their_folder");
  plant("to_root_file", "to_their_link_to_root");
  const std::string refused = "error " + std::to_string(EACCES);
  const std::string them = " of " + std::to_string(kThem);
  EXPECT_EQ(resolve("drop/to_root_file"), "root's" + them);
  EXPECT_EQ(resolve("drop/to_their_file"), "theirs" + them);
  EXPECT_EQ(resolve("drop/to_root_folder/req.abc"), refused);
  EXPECT_EQ(resolve("drop/to_their_folder/req.abc"), "theirs of anyone");
  EXPECT_EQ(resolve("drop/to_their_link_to_root"), "root's" + them);
  // Root's own link, where they may write, is followed as before.
  ASSERT_EQ(::symlink("../root/req.abc", folder.pathOf("drop/roots").c_str()), 0);
  EXPECT_EQ(resolve("drop/roots"), "root's of anyone");
}

// Links of two users not trusted in one chain lead to no file.
TEST_P(AnotherUsersLinkTest, TwoUntrustedOwnersInOneChainAreRefused) {
  plant("../their/req.abc", "to_their_file");
  const std::string second = folder.pathOf("drop/second");
  ASSERT_EQ(::symlink("to_their_file", second.c_str()), 0);
  ASSERT_EQ(::lchown(second.c_str(), kThem - 1, kThem - 1), 0);
  EXPECT_EQ(resolve("drop/second"), "error " + std::to_string(EACCES));
}

INSTANTIATE_TEST_SUITE_P(Folders, AnotherUsersLinkTest,
                         ::testing::Values(PlantedCase{"sticky_for_every_user", 01777, false},
                                           PlantedCase{"open_to_every_user", 0777, false},
                                           PlantedCase{"sticky_for_a_group", 01770, false},
                                           PlantedCase{"their_own", 0755, true}),
                         [](const ::testing::TestParamInfo<PlantedCase>& info) {
                           return info.param.label;
                         });

#endif  // symbolic links

}  // namespace
}  // namespace sorvadel
