// The tool run from working folders that an absolute path could not reach:
// one whose path is longer than the system takes whole, and one below a
// folder that the user may not enter.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "support/room_files.h"
#include "support/temporary_folder.h"
#include "support/tool_process.h"

namespace sorvadel::testing {
namespace {

// Both tests store this as req.abc and expect kPruned there after the run: the OLD line is gone,
// chat comes before Lobby, and the line break stands before each name instead of after it.
const std::string kRequests = "OLD\r\nLobby\r\nchat\r\n";
const std::string kPruned = "\r\nchat\r\nLobby";

// Writes the three files into a folder given by its descriptor.
void writeInputs(int folder) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"room.dat", roomFile(248, {{0x81, "Lobby"}, {0x81, "Chat"}})},
      {"netid.cit", "#\"Lobby\"\r\n#\"Old\"\r\n"},
      {"req.abc", kRequests}};
  for (const auto& [name, bytes] : files) {
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // ASSERT macros return from the function they stand in, so this helper must be void, and a
    // failure here ends the helper rather than the calling test.
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::close(fd), 0);
  }
}

std::string readAt(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY);
  // A missing file yields a text that no expected content equals, so the comparison fails and
  // shows the reason.
  if (fd < 0) return "<missing>";
  std::string bytes;
  char block[4096];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

std::vector<std::string> entriesAt(int folder) {
  std::vector<std::string> names;
  // Opening "." gives the listing a descriptor of its own. fdopendir takes it over and closedir
  // closes it, while the caller's folder stays open.
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY);
  DIR* listing = ::fdopendir(fd);
  for (const dirent* entry; (entry = ::readdir(listing));) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  // readdir promises no order, so the names are sorted to compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Removes what a folder holds, however deep, through descriptors.
void removeContents(int folder) {
  for (const std::string& name : entriesAt(folder)) {
    // Without AT_REMOVEDIR this call removes files but fails on a folder, which is then opened,
    // emptied and removed below.
    if (::unlinkat(folder, name.c_str(), 0) == 0) continue;
    const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
    if (inner < 0) continue;
    removeContents(inner);
    ::close(inner);
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
}

ToolRun runFrom(const std::string& workingFolder) {
  ToolRun run;
  run.arguments = {"room.dat", "netid.cit", "req.abc"};
  run.workingFolder = workingFolder;
  return run;
}

TEST(WorkingFolderTest, PathLongerThanTheSystemTakes) {
  TemporaryFolder folder;
  // 200 characters stay within the usual limit of 255 for one name, so only the whole path becomes
  // too long.
  const std::string level(200, 'd');
  std::string path = folder.path();
  int deepest = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(deepest, 0);
  // Each level adds 201 characters with its slash. With a PATH_MAX of 4096 and a starting path of
  // 20, twenty levels give 4040 and the next gives 4241, which ends the loop.
  while (path.size() <= PATH_MAX) {
    ASSERT_EQ(::mkdirat(deepest, level.c_str(), 0755), 0);
    // Each step passes a single name relative to the level above, so no call meets the long path.
    const int next = ::openat(deepest, level.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(deepest);
    ASSERT_GE(next, 0);
    deepest = next;
    path += "/" + level;
  }
  writeInputs(deepest);
  const ToolResult result = runTool(runFrom(path));
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(readAt(deepest, "req.abc"), kPruned);
  // The exact list also shows that the run left no extra file behind.
  EXPECT_EQ(entriesAt(deepest), (std::vector<std::string>{"netid.cit", "req.abc", "room.dat"}));
  ::close(deepest);
  const int top = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  // The deepest levels have no path the system would accept, so they are removed by descriptor
  // from the top.
  removeContents(top);
  ::close(top);
}

TEST(WorkingFolderTest, AncestorTheUserMayNotEnter) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the folders over";
  TemporaryFolder folder;
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  if (const auto why = unprivilegedCannotReach(folder.path())) GTEST_SKIP() << *why;
  ASSERT_EQ(::mkdir(folder.pathOf("closed").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(folder.pathOf("closed/open").c_str(), 0755), 0);
  const int open = ::open(folder.pathOf("closed/open").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(open, 0);
  writeInputs(open);
  for (const char* name : {".", "req.abc"}) {
    ASSERT_EQ(::fchownat(open, name, unprivilegedUser(), static_cast<gid_t>(-1), 0), 0) << name;
  }
  ToolRun run = runFrom(folder.pathOf("closed/open"));
  run.unprivileged = true;
  const ToolResult result = runTool(run);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(readAt(open, "req.abc"), kPruned);
  EXPECT_EQ(entriesAt(open), (std::vector<std::string>{"netid.cit", "req.abc", "room.dat"}));
  ::close(open);
}

}  // namespace
}  // namespace sorvadel::testing
