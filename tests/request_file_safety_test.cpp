// What others may do to the request file while a run holds it, on the built
// tool: put a link or another file in its place, write to it, run the tool
// on it at the same time, hand it down an access list from its folder, mark
// its folder append-only, or name it through /dev/stdin once deleted. None
// of it may cost a file or reach a file the run was not given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/expected_texts.h"
#include "support/folder_snapshot.h"
#include "support/held_run.h"
#include "support/room_files.h"
#include "support/temporary_folder.h"
#include "support/tool_process.h"

namespace sorvadel::testing {
namespace {

// Whether the process comes to wait in the kernel function `place`, as
// /proc shows it, within a few seconds.
bool waitsIn(pid_t pid, const std::string& place) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string function;
    if (std::getline(wchan, function) && function.find(place) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

const std::string kRequests = "Old\r\nLobby\r\nGames\r\nChat\r\n";
const std::string kVictim = "root's own\r\n";

// Chat and Lobby are net rooms; Games and Old are gone.
Files startingFiles() {
  return {{"room.dat", roomFile(248, {{0x81, "Lobby"}, {0x81, "Chat"}})},
          {"netid.cit", "#\"Lobby\"\r\n#\"Games\"\r\n#\"Old\"\r\n"},
          {"req.abc", kRequests}};
}

// The tool held, when `held`, at its first flush of the temporary file:
// the request file read and locked, the new content in the temporary file.
HeldRun heldRun(const std::vector<std::string>& arguments, bool held, int input = -1) {
  std::vector<std::string> words{SORVADEL_TOOL};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return HeldRun(words, held ? std::optional<Hold>(Hold{"fsync", false}) : std::nullopt, input);
}

std::string readingStart(const std::string& path) {
  return expected::kBanner + expected::roomFileRead(2) + expected::networkIdFileRead(3) +
         expected::deletedRooms(2) + expected::requestFilePrefix(path);
}

std::string readingTranscript(const std::string& path, int requests) {
  return readingStart(path) + expected::counted(expected::requestFilePrefix(path), requests) +
         expected::kRoomRequests;
}

std::string afterReading(const std::string& path) {
  return expected::roomsLeft(2) + expected::writing(path);
}

void makeSecretFolder(const TemporaryFolder& folder) {
  ASSERT_EQ(::mkdir(folder.pathOf("secret").c_str(), 0700), 0);
  folder.write("secret/victim", kVictim);
  ASSERT_EQ(::chmod(folder.pathOf("secret/victim").c_str(), 0600), 0);
}

struct DuringRunCase {
  const char* label;
  // Done while the run is held, with the request file read and the new
  // content ready.
  std::function<void(const TemporaryFolder&)> change;
};

void PrintTo(const DuringRunCase& c, std::ostream* os) {
  *os << c.label;
}

class ChangedDuringTheRunTest : public ::testing::TestWithParam<DuringRunCase> {};

TEST_P(ChangedDuringTheRunTest, NothingIsReplaced) {
  const DuringRunCase& c = GetParam();
  TemporaryFolder folder;
  for (const auto& [name, bytes] : startingFiles()) folder.write(name, bytes);
  makeSecretFolder(folder);
  const std::string path = folder.pathOf("req.abc");
  HeldRun run = heldRun({folder.pathOf("room.dat"), folder.pathOf("netid.cit"), path}, true);
  ASSERT_TRUE(run.waitUntilHeld());
  c.change(folder);
  Files expected = snapshot(folder.path());
  const auto temporary = expected.begin();
  ASSERT_TRUE(temporary->first.starts_with(".req.abc.sorvadel-")) << "held inside the rewrite";
  expected.erase(temporary);
  const ToolResult result = run.finish();
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, readingTranscript(path, 4) + afterReading(path));
  EXPECT_EQ(result.err, expected::error(expected::changedDuringTheRun(path)));
  EXPECT_EQ(snapshot(folder.path()), expected) << "every file as the change left it, no other";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedDuringTheRunTest,
    ::testing::Values(
        DuringRunCase{"link_to_a_root_only_file",
                      [](const TemporaryFolder& folder) {
                        ASSERT_EQ(::unlink(folder.pathOf("req.abc").c_str()), 0);
                        ASSERT_EQ(::symlink(folder.pathOf("secret/victim").c_str(),
                                            folder.pathOf("req.abc").c_str()),
                                  0);
                      }},
        DuringRunCase{"link_to_a_missing_file",
                      [](const TemporaryFolder& folder) {
                        ASSERT_EQ(::unlink(folder.pathOf("req.abc").c_str()), 0);
                        ASSERT_EQ(::symlink("secret/new", folder.pathOf("req.abc").c_str()), 0);
                      }},
        DuringRunCase{"another_file_renamed_over_it",
                      [](const TemporaryFolder& folder) {
                        folder.write("other", "Someone\r\nElse\r\n");
                        ASSERT_EQ(::rename(folder.pathOf("other").c_str(),
                                           folder.pathOf("req.abc").c_str()),
                                  0);
                      }},
        DuringRunCase{"appended_by_another_program",
                      [](const TemporaryFolder& folder) {
                        std::ofstream(folder.pathOf("req.abc"), std::ios::binary | std::ios::app)
                            << "Games\r\n";
                      }},
        DuringRunCase{"removed",
                      [](const TemporaryFolder& folder) {
                        ASSERT_EQ(::unlink(folder.pathOf("req.abc").c_str()), 0);
                      }}),
    [](const ::testing::TestParamInfo<DuringRunCase>& info) { return info.param.label; });

// The second run waits for the first's lock, then reads what the first
// wrote: both prunings survive.
TEST(RequestFileSafetyTest, TwoRunsAtOnceKeepBothPrunings) {
  TemporaryFolder folder;
  for (const auto& [name, bytes] : startingFiles()) folder.write(name, bytes);
  folder.write("other.cit", "#\"Lobby\"\r\n#\"Zoo\"\r\n");
  folder.write("req.abc", kRequests + "Zoo\r\n");
  const std::string path = folder.pathOf("req.abc");
  HeldRun first = heldRun({folder.pathOf("room.dat"), folder.pathOf("netid.cit"), path}, true);
  ASSERT_TRUE(first.waitUntilHeld());
  HeldRun second = heldRun({folder.pathOf("room.dat"), folder.pathOf("other.cit"), path}, false);
  // Between its tries for the lock, it sleeps.
  EXPECT_TRUE(waitsIn(second.pid(), "nanosleep")) << "the second run waits for the first";
  const ToolResult one = first.finish();
  const ToolResult two = second.finish();
  EXPECT_EQ(one.exitStatus, 0) << one.err;
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(two.exitStatus, 0) << two.err;
  EXPECT_EQ(two.err, "");
  EXPECT_NE(two.out.find(expected::counted(expected::requestFilePrefix(path), 3) +
                         expected::kRoomRequests),
            std::string::npos)
      << "the second run read the first's result:\n"
      << two.out;
  Files expected = startingFiles();
  expected["other.cit"] = folder.read("other.cit");
  expected["req.abc"] = "\r\nChat\r\nLobby";  // Games and Old by the first, Zoo by the second
  EXPECT_EQ(snapshot(folder.path()), expected);
}

// The access list of an ACL, as the system stores it: version 2, then tag,
// permissions and id for each entry.
std::string aclOf(const std::string& path) {
  char bytes[256];
  const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", bytes, sizeof bytes);
  if (size < 0) return errno == ENODATA ? "<none>" : "<error " + std::to_string(errno) + ">";
  return std::string(bytes, static_cast<std::size_t>(size));
}

int shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

struct AccessCase {
  const char* label;
  // setfacl's words for the request file's own access list, or none.
  const char* ownList;
};

void PrintTo(const AccessCase& c, std::ostream* os) {
  *os << c.label;
}

class FolderDefaultAccessListTest : public ::testing::TestWithParam<AccessCase> {};

TEST_P(FolderDefaultAccessListTest, NewFileCarriesExactlyTheOriginalsList) {
  TemporaryFolder folder;
  for (const auto& [name, bytes] : startingFiles()) folder.write(name, bytes);
  const std::string path = folder.pathOf("req.abc");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  if (shell("setfacl -d -m u:nobody:rw,g::---,o::--- '" + folder.path() + "'") != 0) {
    GTEST_SKIP() << "no default access lists here (setfacl from the acl package)";
  }
  if (GetParam().ownList) {
    ASSERT_EQ(shell(std::string("setfacl -m ") + GetParam().ownList + " '" + path + "'"), 0);
  }
  const std::string acl = aclOf(path);
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ToolRun run;
  run.arguments = {folder.pathOf("room.dat"), folder.pathOf("netid.cit"), path};
  const ToolResult result = runTool(run);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(aclOf(path), acl);
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  Files expected = startingFiles();
  expected["req.abc"] = "\r\nChat\r\nLobby";
  EXPECT_EQ(snapshot(folder.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Lists, FolderDefaultAccessListTest,
                         ::testing::Values(AccessCase{"file_without_a_list", nullptr},
                                           AccessCase{"file_with_its_own_list", "u:daemon:r,m::r"}),
                         [](const ::testing::TestParamInfo<AccessCase>& info) {
                           return info.param.label;
                         });

class MarkedFolderTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MarkedFolderTest, NothingIsCreated) {
  TemporaryFolder folder;
  ASSERT_EQ(::mkdir(folder.pathOf("data").c_str(), 0755), 0);
  for (const auto& [name, bytes] : startingFiles()) folder.write("data/" + name, bytes);
  const std::string data = folder.pathOf("data");
  const std::string mark = GetParam();
  if (shell("chattr +" + mark + " '" + data + "'") != 0) {
    GTEST_SKIP() << "chattr +" << mark << " is refused here: the file system of " << folder.path()
                 << " keeps no such marks, or the tests do not run as root";
  }
  const std::string path = data + "/req.abc";
  ToolRun run;
  run.arguments = {data + "/room.dat", data + "/netid.cit", path};
  const ToolResult result = runTool(run);
  const Files after = snapshot(folder.path());
  ASSERT_EQ(shell("chattr -" + mark + " '" + data + "'"), 0);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(result.out.ends_with(afterReading(path))) << result.out;
  EXPECT_EQ(result.err, expected::error(expected::cannotBeWritten(path)));
  Files expected{{"data/", ""}};
  for (const auto& [name, bytes] : startingFiles()) expected["data/" + name] = bytes;
  EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(Marks, MarkedFolderTest, ::testing::Values("a", "i"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "a" ? "append_only" : "immutable";
                         });

// An open file, deleted since: the name that /proc gives for it names
// nothing, and no file is made under it.
TEST(RequestFileSafetyTest, StandardInputOnADeletedFileIsRefused) {
  for (const char* request : {"/dev/stdin", "/proc/self/fd/0"}) {
    TemporaryFolder folder;
    for (const auto& [name, bytes] : startingFiles()) folder.write(name, bytes);
    const int input = ::open(folder.pathOf("req.abc").c_str(), O_RDONLY);
    ASSERT_GE(input, 0);
    ASSERT_EQ(::unlink(folder.pathOf("req.abc").c_str()), 0);
    HeldRun run =
        heldRun({folder.pathOf("room.dat"), folder.pathOf("netid.cit"), request}, false, input);
    ::close(input);
    const ToolResult result = run.finish();
    EXPECT_EQ(result.exitStatus, 1) << request;
    EXPECT_EQ(result.out, readingStart(request));
    EXPECT_EQ(result.err, expected::error(expected::cannotBeOpened(request)));
    Files expected = startingFiles();
    expected.erase("req.abc");
    EXPECT_EQ(snapshot(folder.path()), expected) << request;
  }
}

// A run ended by SIGTERM delivers what it wrote before it ends, though
// nothing had yet sent it on: here it is stopped as it opens the network ID
// file, with the room file's reading just told.
TEST(EndingSignalTranscriptTest, TheTranscriptSoFarReachesTheLog) {
  TemporaryFolder folder;
  for (const auto& [name, bytes] : startingFiles()) folder.write(name, bytes);
  HeldRun run({SORVADEL_TOOL, folder.pathOf("room.dat"), folder.pathOf("netid.cit"),
               folder.pathOf("req.abc")},
              Hold{"open", false, "netid.cit"});
  ASSERT_TRUE(run.waitUntilHeld());
  run.signal(SIGTERM);
  const ToolResult result = run.finish();
  EXPECT_EQ(result.termSignal, SIGTERM);
  EXPECT_EQ(result.out,
            expected::kBanner + expected::roomFileRead(2) + expected::kNetworkIdFilePrefix);
  EXPECT_EQ(snapshot(folder.path()), startingFiles());
}

class SharedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act for two users";
    for (const auto& [name, bytes] : startingFiles()) folder.write(name, bytes);
    ASSERT_EQ(::mkdir(folder.pathOf("drop").c_str(), 01777), 0);
    ASSERT_EQ(::chmod(folder.pathOf("drop").c_str(), 01777), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  }

  ToolResult runOn(const std::string& request) {
    ToolRun run;
    run.arguments = {folder.pathOf("room.dat"), folder.pathOf("netid.cit"), request};
    return runTool(run);
  }

  TemporaryFolder folder;
};

// Whatever fs.protected_symlinks says: the tool follows a link planted by
// another user in a sticky folder that every user may write no more than
// the system would with it on.
TEST_F(SharedFolderTest, AnotherUsersLinkIsNotFollowed) {
  makeSecretFolder(folder);
  const std::string link = folder.pathOf("drop/req.abc");
  ASSERT_EQ(::symlink(folder.pathOf("secret/victim").c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), unprivilegedUser(), unprivilegedUser()), 0);
  const Files expected = snapshot(folder.path());
  const ToolResult result = runOn(link);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(result.out.ends_with(expected::requestFilePrefix(link))) << result.out;
  EXPECT_EQ(result.err, expected::error(expected::cannotBeOpened(link)));
  EXPECT_EQ(snapshot(folder.path()), expected);
}

// The same for a link that stands for a folder on the way.
TEST_F(SharedFolderTest, AnotherUsersLinkToAFolderIsNotFollowed) {
  makeSecretFolder(folder);
  const std::string link = folder.pathOf("drop/dir");
  ASSERT_EQ(::symlink(folder.pathOf("secret").c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), unprivilegedUser(), unprivilegedUser()), 0);
  const Files expected = snapshot(folder.path());
  const ToolResult result = runOn(link + "/victim");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, expected::error(expected::cannotBeOpened(link + "/victim")));
  EXPECT_EQ(snapshot(folder.path()), expected);
}

// With no file created, the system's fs.protected_regular has nothing to
// refuse, whatever it is set to: root rewrites another user's file in a
// sticky folder, which keeps its owner and its mode.
TEST_F(SharedFolderTest, AnotherUsersFileIsRewrittenAsTheirs) {
  const std::string path = folder.pathOf("drop/req.abc");
  folder.write("drop/req.abc", kRequests);
  ASSERT_EQ(::chown(path.c_str(), unprivilegedUser(), unprivilegedUser()), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  const ToolResult result = runOn(path);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  struct stat status;
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, unprivilegedUser());
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  Files expected = startingFiles();
  expected["drop/"] = "";
  expected["drop/req.abc"] = "\r\nChat\r\nLobby";
  EXPECT_EQ(snapshot(folder.path()), expected);
}

}  // namespace
}  // namespace sorvadel::testing
