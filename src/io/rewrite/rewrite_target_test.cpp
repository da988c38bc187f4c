#include "io/rewrite/rewrite_target.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>

#include "support/temporary_folder.h"

namespace sorvadel {
namespace {

using testing::TemporaryFolder;

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct NameCase {
  const char* label;
  std::string name;
  std::size_t limit;
  std::string temporary;
};

class TemporaryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TemporaryNameTest, FitsTheFolder) {
  const NameCase& c = GetParam();
  const std::string temporary = temporaryNameFor(c.name, "Ab12yZ", c.limit);
  EXPECT_EQ(temporary, c.temporary);
  // The fixed parts take 17 bytes (1 for the dot, 10 for the infix, 6 for this suffix) and are
  // never cut, so a limit below 17 is exceeded.
  EXPECT_LE(temporary.size(), std::max<std::size_t>(c.limit, 17));
}

// With 17 fixed bytes, a limit of 255 leaves 238 for the name: 238 fit whole, and 255 are cut to
// 238.
INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryNameTest,
    ::testing::Values(NameCase{"short_name_whole", "req.abc", 255, ".req.abc.sorvadel-Ab12yZ"},
                      NameCase{"exactly_at_the_limit", std::string(238, 'r'), 255,
                               std::string(".") + std::string(238, 'r') + ".sorvadel-Ab12yZ"},
                      NameCase{"longest_name_cut", std::string(255, 'r'), 255,
                               std::string(".") + std::string(238, 'r') + ".sorvadel-Ab12yZ"},
                      // Three-byte characters: a cut at 238 bytes would fall inside the 80th.
                      NameCase{"never_inside_a_character",
                               [] {
                                 std::string name;
                                 for (int i = 0; i < 85; ++i) name += "\xE6\x88\xBF";
                                 return name;
                               }(),
                               255,
                               [] {
                                 // Byte 238 is the second of the 80th character, so the cut steps
                                 // back to 237 = 79 * 3 and the result is 254 bytes, one under the
                                 // limit.
                                 std::string temporary = ".";
                                 for (int i = 0; i < 79; ++i) temporary += "\xE6\x88\xBF";
                                 return temporary + ".sorvadel-Ab12yZ";
                               }()},
                      NameCase{"tiny_limit_keeps_only_the_mark", "req.abc", 10,
                               "..sorvadel-Ab12yZ"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.label; });

#ifndef _WIN32

// The file the folder's descriptor and name lead to, checked by its content.
std::string contentAt(int folder, const std::string& name) {
  // Opened relative to the descriptor, so a wrong folder shows up as missing or different content.
  // This open would itself follow a link at the end, which is why the tests compare the name too.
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
    const int fd = openTargetFolder(systemFileSystem(), path, name);
    // errno must be read before any other call can change it; openTargetFolder keeps it intact
    // while closing its folders.
    if (fd < 0) return {"<none>", std::to_string(errno)};
    const std::string content = contentAt(fd, name);
    ::close(fd);
    return {name, content};
  }

  // The target is stored as given and need not exist, so links can be made in any order and can
  // form loops. A relative one counts from the folder that holds the link.
  void link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), folder.pathOf(name).c_str()), 0);
  }

  // Each test gets its own fixture, and SetUp needs this folder to start without "a" and "b".
  TemporaryFolder folder;
};

TEST_F(TargetFolderTest, PlainFileIsItsOwnTarget) {
  EXPECT_EQ(target(folder.pathOf("b/req.abc")),
            (std::pair<std::string, std::string>{"req.abc", "requests"}));
}

TEST_F(TargetFolderTest, RelativeLinksFollowFromTheirOwnFolder) {
  // The first link moves the search from "a" to "b"; the second is a bare name, so it must be
  // looked up in "b", not in "a".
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
  // Both targets are bare names, so the folder stays open and only the name alternates until the
  // count of links runs out.
  link("two.lnk", "a/one.lnk");
  link("one.lnk", "a/two.lnk");
  EXPECT_EQ(target(folder.pathOf("a/one.lnk")),
            (std::pair<std::string, std::string>{"<none>", std::to_string(ELOOP)}));
}

// Forty in a row, as the system itself follows, and not one more.
TEST_F(TargetFolderTest, FortyLinksInARowAreFollowedAndTheNextIsALoop) {
  link("../b/req.abc", "a/link1");
  // Each link points to the one before, so linkN takes N steps to reach the file. Starting at
  // link41, 40 steps end at link1, still a link, and the next is refused. Links in the path of the
  // temporary folder itself would count too.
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
  // Following "loop" puts "loop" back in front of one more "x", so the path never gets shorter and
  // only the limit ends it.
  link("loop/x", "a/loop");
  EXPECT_EQ(target(folder.pathOf("a/loop/req.abc")),
            (std::pair<std::string, std::string>{"<none>", std::to_string(ELOOP)}));
}

// Another user's link in a sticky folder that every user may write is not
// followed, on the way or at the end, as with fs.protected_symlinks on.
TEST_F(TargetFolderTest, AnotherUsersLinkInASharedFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links away";
  ASSERT_EQ(::mkdir(folder.pathOf("shared").c_str(), 01777), 0);
  // mkdir's mode is subject to the umask; chmod sets the bits for all users regardless.
  ASSERT_EQ(::chmod(folder.pathOf("shared").c_str(), 01777), 0);
  link("../b", "shared/theirs");
  link("../b/req.abc", "shared/theirs.lnk");
  for (const char* name : {"shared/theirs", "shared/theirs.lnk"}) {
    // lchown changes the link itself, not what it points to.
    ASSERT_EQ(::lchown(folder.pathOf(name).c_str(), 65534, 65534), 0);
  }
  // Here the refused link is a folder on the way; below it is the last part, which a separate loop
  // follows.
  EXPECT_EQ(target(folder.pathOf("shared/theirs/req.abc")),
            (std::pair<std::string, std::string>{"<none>", std::to_string(EACCES)}));
  EXPECT_EQ(target(folder.pathOf("shared/theirs.lnk")),
            (std::pair<std::string, std::string>{"<none>", std::to_string(EACCES)}));
  // This link stays root's, who runs the test, so the same folder lets it through.
  link("../b", "shared/mine");
  EXPECT_EQ(target(folder.pathOf("shared/mine/req.abc")),
            (std::pair<std::string, std::string>{"req.abc", "requests"}));
}

TEST_F(TargetFolderTest, MissingFolderIsRefused) {
  // Only the failure is checked, not which errno comes with it.
  EXPECT_EQ(target(folder.pathOf("c/req.abc")).first, "<none>");
}

#endif  // symbolic links

}  // namespace
}  // namespace sorvadel
