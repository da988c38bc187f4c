// A root run on a request file in a folder that another user may write,
// tried as that user would: a link to a file of root's, a FIFO or a device
// in the file's place, a lock held for ever, the temporary file opened or
// swapped while the run is held at one of its steps, the file system turned
// read-only before the rename, a set-ID file where root may not give
// owners. None of it may cost a file, expose one, hold the run for ever or
// end in a success that did not happen.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/expected_texts.h"
#include "support/folder_snapshot.h"
#include "support/held_run.h"
#include "support/pseudo_terminal.h"
#include "support/room_files.h"
#include "support/temporary_folder.h"
#include "support/tool_process.h"

namespace sorvadel::testing {
namespace {

constexpr uid_t kThem = 65534;  // nobody, whose group is nogroup
const std::string kRequests = "Old\r\nLobby\r\nGames\r\nChat\r\n";
const std::string kPruned = "\r\nChat\r\nLobby";
const std::string kVictim = "root's own\r\n";

// Whether a process of their user and group can open the file for reading.
bool theyCanOpen(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const gid_t groups[] = {kThem};
    if (::setgroups(1, groups) != 0 || ::setgid(kThem) != 0 || ::setuid(kThem) != 0) ::_exit(2);
    ::_exit(::open(path.c_str(), O_RDONLY) >= 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not act as them";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A process of theirs that holds a shared lock on the file until it goes.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::setgid(kThem) != 0 || ::setuid(kThem) != 0) ::_exit(1);
      const int fd = ::open(path.c_str(), O_RDONLY);
      if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(1);
      if (::write(ready[1], "x", 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    held_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHolder() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// The folders of one case: the inputs in the top one (0755, root's), the
// request file in "drop", which another user may write, and a file of
// root's alone in "secret".
class Scene {
 public:
  Scene() {
    ::chmod(folder.path().c_str(), 0755);
    folder.write("room.dat", roomFile(248, {{0x81, "Lobby"}, {0x81, "Chat"}}));
    folder.write("netid.cit", "#\"Lobby\"\r\n#\"Games\"\r\n#\"Old\"\r\n");
    ::mkdir(folder.pathOf("secret").c_str(), 0700);
    folder.write("secret/victim", kVictim);
    ::chmod(folder.pathOf("secret/victim").c_str(), 0600);
    ::mkdir(folder.pathOf("drop").c_str(), 0755);
  }
  ~Scene() {
    if (mounted) ::umount2(folder.pathOf("drop").c_str(), MNT_DETACH);
  }

  std::string path(const std::string& name) const { return folder.pathOf(name); }
  std::string request() const { return path("drop/req.abc"); }
  void dropMode(mode_t mode, gid_t group = 0) const {
    ASSERT_EQ(::chown(path("drop").c_str(), 0, group), 0);
    ASSERT_EQ(::chmod(path("drop").c_str(), mode), 0);
  }
  // A link of theirs in the drop folder.
  void theirLink(const std::string& target, const std::string& name = "req.abc") const {
    ASSERT_EQ(::symlink(target.c_str(), path("drop/" + name).c_str()), 0);
    ASSERT_EQ(::lchown(path("drop/" + name).c_str(), kThem, kThem), 0);
  }
  // The temporary file's name, when the run is held inside the rewrite.
  std::string temporary() const {
    for (const auto& entry : std::filesystem::directory_iterator(path("drop"))) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".req.abc.sorvadel-")) return name;
    }
    return "";
  }

  TemporaryFolder folder;
  std::vector<std::string> tool{SORVADEL_TOOL};  // the command, the tool last
  std::string roomPath = path("room.dat");
  std::optional<LockHolder> holder;
  bool mounted = false;
  std::string noted;  // what the action noted, such as a name it saw
  std::string skip;   // why the case cannot be tried here
};

struct AttackCase {
  const char* label;
  std::function<void(Scene&)> arrange;
  std::optional<Hold> hold;
  std::function<void(Scene&)> whileHeld;
  int exitStatus;
  // What standard error holds; empty for a run that succeeds.
  std::function<std::string(const Scene&)> err;
  // Whether the file the request path leads to ends up pruned, at `at`.
  const char* rewritten;
  // Anything more to look at afterwards.
  std::function<void(const Scene&)> check;
};

void PrintTo(const AttackCase& c, std::ostream* os) {
  *os << c.label;
}

class UntrustedFolderTest : public ::testing::TestWithParam<AttackCase> {};

TEST_P(UntrustedFolderTest, NoFileIsLostExposedOrForgedAndNoRunIsHeld) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act for another user";
  const AttackCase& c = GetParam();
  Scene scene;
  if (const auto why = unprivilegedCannotReach(scene.folder.path())) GTEST_SKIP() << *why;
  c.arrange(scene);
  if (!scene.skip.empty()) GTEST_SKIP() << scene.skip;
  if (HasFatalFailure()) return;
  Files expected = snapshot(scene.folder.path());
  std::vector<std::string> command = scene.tool;
  command.insert(command.end(), {scene.roomPath, scene.path("netid.cit"), scene.request()});
  HeldRun run(command, c.hold);
  if (c.hold) {
    if (!run.waitUntilHeld()) {
      const ToolResult result = run.finish();
      FAIL() << "ended before it was held at " << c.hold->call << ": exit " << result.exitStatus
             << ", signal " << result.termSignal << "\n"
             << result.err;
    }
    if (c.whileHeld) c.whileHeld(scene);
    if (HasFatalFailure()) return;
    expected = snapshot(scene.folder.path());
    // The run's own temporary file goes with it, unless it is named; what
    // another put under its name stays.
    if (const std::string temporary = scene.temporary(); !temporary.empty()) {
      const std::string entry = "drop/" + temporary;
      if (!expected[entry].starts_with("-> ") &&
          c.err(scene).find(temporary) == std::string::npos) {
        expected.erase(entry);
      }
    }
  }
  const ToolResult result = run.finish();
  EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
  EXPECT_EQ(result.err, c.err(scene));
  if (c.exitStatus == 0) {
    EXPECT_TRUE(result.out.ends_with(expected::writing(scene.request()) + "\n" + expected::kDone))
        << result.out;
  }
  if (c.rewritten) expected[c.rewritten] = kPruned;
  EXPECT_EQ(snapshot(scene.folder.path()), expected) << "every file as it should be, no other";
  if (c.check) c.check(scene);
}

std::string none(const Scene&) {
  return "";
}
std::string cannotBeOpened(const Scene& scene) {
  return expected::error(expected::cannotBeOpened(scene.request()));
}
std::string changed(const Scene& scene) {
  return expected::error(expected::changedDuringTheRun(scene.request()));
}

// A setgid drop folder of nogroup that every user may write, and in it a
// file of root's that nogroup may not read, with an access list.
void setgidDropFolder(Scene& scene) {
  scene.dropMode(02777, kThem);
  scene.folder.write("drop/req.abc", kRequests);
  // Not of the folder's group, as a file moved in from elsewhere.
  ASSERT_EQ(::chown(scene.request().c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(scene.request().c_str(), 0640), 0);
  if (std::system(("setfacl -m u:daemon:r " + scene.request() + " 2>/dev/null").c_str()) != 0) {
    scene.skip = "no access lists here (setfacl from the acl package)";
  }
}
// Held inside the rewrite: nogroup cannot open the temporary file.
void theyCannotOpenTheTemporaryFile(Scene& scene) {
  const std::string temporary = scene.temporary();
  ASSERT_FALSE(temporary.empty());
  EXPECT_FALSE(theyCanOpen(scene.path("drop/" + temporary)));
}
void keepsRootsGroupModeAndList(const Scene& scene) {
  struct stat status;
  ASSERT_EQ(::stat(scene.request().c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 0u);
  EXPECT_EQ(status.st_gid, 0u);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_GT(::getxattr(scene.request().c_str(), "system.posix_acl_access", nullptr, 0), 0);
  EXPECT_FALSE(theyCanOpen(scene.request()));
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, UntrustedFolderTest,
    ::testing::Values(
        AttackCase{"their_link_to_roots_file_in_an_open_folder",
                   [](Scene& scene) {
                     scene.dropMode(0777);
                     scene.theirLink("../secret/victim");
                   },
                   {},
                   {},
                   1,
                   cannotBeOpened,
                   nullptr,
                   {}},
        AttackCase{"their_link_to_roots_file_in_a_group_sticky_folder",
                   [](Scene& scene) {
                     scene.dropMode(01770, kThem);
                     scene.theirLink("../secret/victim");
                   },
                   {},
                   {},
                   1,
                   cannotBeOpened,
                   nullptr,
                   {}},
        AttackCase{"their_link_to_roots_file_in_their_folder",
                   [](Scene& scene) {
                     scene.theirLink("../secret/victim");
                     ASSERT_EQ(::chown(scene.path("drop").c_str(), kThem, kThem), 0);
                   },
                   {},
                   {},
                   1,
                   cannotBeOpened,
                   nullptr,
                   {}},
        AttackCase{"their_link_to_their_own_file_is_followed",
                   [](Scene& scene) {
                     scene.dropMode(0777);
                     scene.folder.write("drop/theirs.abc", kRequests);
                     ASSERT_EQ(::chown(scene.path("drop/theirs.abc").c_str(), kThem, kThem), 0);
                     scene.theirLink("theirs.abc");
                   },
                   {},
                   {},
                   0,
                   none,
                   "drop/theirs.abc",
                   [](const Scene& scene) {
                     struct stat status;
                     ASSERT_EQ(::stat(scene.path("drop/theirs.abc").c_str(), &status), 0);
                     EXPECT_EQ(status.st_uid, kThem);
                   }},
        AttackCase{"fifo_with_no_writer",
                   [](Scene& scene) {
                     scene.dropMode(0777);
                     ASSERT_EQ(::mkfifo(scene.request().c_str(), 0666), 0);
                   },
                   {},
                   {},
                   1,
                   cannotBeOpened,
                   nullptr,
                   {}},
        AttackCase{
            "endless_device_as_the_room_file",
            [](Scene& scene) {
              scene.folder.write("drop/req.abc", kRequests);
              scene.roomPath = "/dev/zero";
            },
            {},
            {},
            1,
            [](const Scene&) { return expected::error(expected::cannotBeOpened("/dev/zero")); },
            nullptr,
            {}},
        AttackCase{"lock_held_for_ever_by_a_reader",
                   [](Scene& scene) {
                     scene.folder.write("drop/req.abc", kRequests);
                     ASSERT_EQ(::chmod(scene.request().c_str(), 0644), 0);
                     scene.holder.emplace(scene.request());
                     ASSERT_TRUE(scene.holder->held());
                   },
                   {},
                   {},
                   1,
                   [](const Scene& scene) {
                     return expected::error(expected::lockedByAnother(scene.request()));
                   },
                   nullptr,
                   {}},
        AttackCase{"setgid_folder_held_once_the_owner_is_given", setgidDropFolder,
                   Hold{"fchown", true}, theyCannotOpenTheTemporaryFile, 0, none, "drop/req.abc",
                   keepsRootsGroupModeAndList},
        AttackCase{"setgid_folder_held_once_the_access_list_is_given", setgidDropFolder,
                   Hold{"fsetxattr", true}, theyCannotOpenTheTemporaryFile, 0, none, "drop/req.abc",
                   keepsRootsGroupModeAndList},
        AttackCase{"setgid_folder_held_once_the_mode_is_given", setgidDropFolder,
                   Hold{"fchmod", true}, theyCannotOpenTheTemporaryFile, 0, none, "drop/req.abc",
                   keepsRootsGroupModeAndList},
        AttackCase{
            "set_id_file_where_root_may_not_give_owners",
            [](Scene& scene) {
              scene.dropMode(0777);
              scene.folder.write("drop/req.abc", kRequests);
              ASSERT_EQ(::chown(scene.request().c_str(), kThem, kThem), 0);
              ASSERT_EQ(::chmod(scene.request().c_str(), 06775), 0);
              scene.tool = {"/usr/bin/setpriv", "--bounding-set", "-chown", "--", SORVADEL_TOOL};
            },
            {},
            {},
            0,
            none,
            "drop/req.abc",
            [](const Scene& scene) {
              struct stat status;
              ASSERT_EQ(::stat(scene.request().c_str(), &status), 0);
              EXPECT_EQ(status.st_uid, 0u) << "no owner could be given";
              EXPECT_EQ(status.st_mode & 07777, 0775u) << "and so no set-ID bit";
            }},
        AttackCase{"temporary_file_swapped_for_a_link_during_the_flush",
                   [](Scene& scene) {
                     scene.dropMode(0777);
                     scene.folder.write("drop/req.abc", kRequests);
                   },
                   Hold{"fsync", false},
                   [](Scene& scene) {
                     const std::string temporary = scene.path("drop/" + scene.temporary());
                     ASSERT_EQ(::rename(temporary.c_str(), scene.path("drop/moved").c_str()), 0);
                     ASSERT_EQ(::symlink("../secret/victim", temporary.c_str()), 0);
                     ASSERT_EQ(::lchown(temporary.c_str(), kThem, kThem), 0);
                   },
                   1,
                   changed,
                   nullptr,
                   {}},
        AttackCase{"file_system_turned_read_only_before_the_rename",
                   [](Scene& scene) {
                     if (::mount("tmpfs", scene.path("drop").c_str(), "tmpfs", 0, "size=1m") != 0) {
                       scene.skip = "cannot mount a file system here";
                       return;
                     }
                     scene.mounted = true;
                     scene.folder.write("drop/req.abc", kRequests);
                   },
                   Hold{"rename", false},
                   [](Scene& scene) {
                     scene.noted = scene.temporary();
                     ASSERT_EQ(::mount(nullptr, scene.path("drop").c_str(), nullptr,
                                       MS_REMOUNT | MS_RDONLY, nullptr),
                               0);
                   },
                   1,
                   [](const Scene& scene) {
                     return expected::error(expected::cannotBeWritten(scene.request())) +
                            expected::error(
                                expected::temporaryLeftBehind(scene.noted, scene.request()));
                   },
                   nullptr,
                   {}}),
    [](const ::testing::TestParamInfo<AttackCase>& info) { return info.param.label; });

// Where a held run's standard output goes, and how the test reads what
// reached it so far.
enum class Output { kFile, kPipe, kTerminal };

struct HeldLockCase {
  const char* label;
  Output output;
  bool ended;  // by SIGTERM while it waits
};

void PrintTo(const HeldLockCase& c, std::ostream* os) {
  *os << c.label;
}

class HeldAtTheLockTest : public ::testing::TestWithParam<HeldLockCase> {};

// A run held at the request file's lock has told its transcript so far
// before it waits, so that a log or a terminal shows where it is; ended by
// SIGTERM while it waits, the log keeps it. Let go, it completes.
TEST_P(HeldAtTheLockTest, TheTranscriptSoFarIsSeenBeforeTheWait) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act for another user";
  const HeldLockCase& c = GetParam();
  Scene scene;
  if (const auto why = unprivilegedCannotReach(scene.folder.path())) GTEST_SKIP() << *why;
  scene.folder.write("drop/req.abc", kRequests);
  ASSERT_EQ(::chmod(scene.request().c_str(), 0644), 0);
  std::optional<LockHolder> holder(std::in_place, scene.request());
  ASSERT_TRUE(holder->held());
  std::optional<PseudoTerminal> terminal;
  int pipeEnds[2] = {-1, -1};
  int output = -1;
  if (c.output == Output::kTerminal) {
    terminal.emplace();
    ASSERT_TRUE(terminal->isOpen()) << "a terminal to write to";
    output = terminal->device();
  } else if (c.output == Output::kPipe) {
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
    output = pipeEnds[1];
  }
  HeldRun run({SORVADEL_TOOL, scene.path("room.dat"), scene.path("netid.cit"), scene.request()},
              std::nullopt, -1, output);
  std::string piped;
  const auto soFar = [&] {
    if (c.output == Output::kTerminal) return terminal->givenSoFar();
    if (c.output == Output::kFile) return run.outSoFar();
    char bytes[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0;) {
      piped.append(bytes, static_cast<std::size_t>(got));
    }
    return piped;
  };
  const std::string told = expected::kBanner + expected::roomFileRead(2) +
                           expected::networkIdFileRead(3) + expected::deletedRooms(2) +
                           expected::requestFilePrefix(scene.request());
  std::string seen;
  for (int i = 0; i < 500 && (seen = soFar()) != told; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(seen, told) << "while the run waits for the lock";
  if (c.ended) run.signal(SIGTERM);
  holder.reset();
  const ToolResult result = run.finish();
  const std::string out = c.output == Output::kFile ? result.out : soFar();
  if (pipeEnds[0] >= 0) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
  }
  if (c.ended) {
    EXPECT_EQ(result.termSignal, SIGTERM);
    EXPECT_EQ(out, told) << "what it told before it ended";
    EXPECT_EQ(scene.folder.read("drop/req.abc"), kRequests);
  } else {
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(scene.folder.read("drop/req.abc"), kPruned);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, HeldAtTheLockTest,
    ::testing::Values(HeldLockCase{"file_let_go", Output::kFile, false},
                      HeldLockCase{"file_ended", Output::kFile, true},
                      HeldLockCase{"pipe_let_go", Output::kPipe, false},
                      HeldLockCase{"pipe_ended", Output::kPipe, true},
                      HeldLockCase{"terminal_let_go", Output::kTerminal, false},
                      HeldLockCase{"terminal_ended", Output::kTerminal, true}),
    [](const ::testing::TestParamInfo<HeldLockCase>& info) { return info.param.label; });

}  // namespace
}  // namespace sorvadel::testing
